#pragma once
// A fresh private directory, removed with everything in it: where a replay keeps the files of
// the run it plays back, and where tests keep theirs.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace storage {

class TempDir {
 public:
  // Under $TMPDIR (or /tmp) as PREFIX.XXXXXX, made with mode 0700 so no one else can plant
  // files in it.
  explicit TempDir(const std::string& prefix = "sumgrid") {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/" + prefix + ".XXXXXX";
    if (!::mkdtemp(pattern.data())) throw std::system_error(errno, std::generic_category(), "temporary directory");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace storage
