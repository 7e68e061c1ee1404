/*
 * Compares device and inode numbers when both names can be stat'ed, and otherwise the two absolute
 * paths with their links resolved.
 */
#include "same_file.h"

#include <sys/stat.h>

#include <system_error>

namespace console {

bool same_file(const std::filesystem::path& a, const std::filesystem::path& b) {
  struct stat sa {}, sb {};
  if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  std::error_code ea, eb;
  const auto pa = std::filesystem::weakly_canonical(std::filesystem::absolute(a), ea);
  const auto pb = std::filesystem::weakly_canonical(std::filesystem::absolute(b), eb);
  // A path that cannot be resolved makes the answer false.
  return !ea && !eb && pa == pb;
}

}  // namespace console
