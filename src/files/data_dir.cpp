#include "data_dir.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace files {

namespace {

constexpr const char* kAppDir = "sumgrid";

// A usable base: set, not empty, and absolute (a relative one would depend on where the game
// was started, which is what a data directory is there to avoid).
bool usable_base(const char* value) { return value && value[0] == '/'; }

}  // namespace

DataEnv data_env_from_process() { return {std::getenv("HOME"), std::getenv("XDG_DATA_HOME")}; }

DataDir default_data_dir(const DataEnv& env) {
  if (usable_base(env.xdg_data_home)) return {std::filesystem::path(env.xdg_data_home) / kAppDir, {}};
  if (usable_base(env.home))
    return {std::filesystem::path(env.home) / ".local" / "share" / kAppDir, {}};
  return {{},
          "no place for saved games and results: HOME and XDG_DATA_HOME are not set (or not "
          "absolute paths); use --dir DIR"};
}

DataDir resolve_data_dir(const std::optional<std::string>& chosen, const DataEnv& env) {
  if (!chosen) return default_data_dir(env);
  const std::string& dir = *chosen;
  if (dir.empty()) return {{}, "--dir needs a directory name"};
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0)
    return {dir, "directory '" + dir + "': " + std::strerror(errno)};
  if (!S_ISDIR(st.st_mode)) return {dir, "'" + dir + "' is not a directory"};
  // Absolute, so that what --help and the messages name stays right whatever the cwd.
  std::error_code ec;
  auto abs = std::filesystem::absolute(dir, ec).lexically_normal();
  if (ec) return {dir, {}};
  if (!abs.has_filename() && abs != abs.root_path()) abs = abs.parent_path();  // "games/." gives "games/"
  return {abs, {}};
}

bool make_data_dir(const std::filesystem::path& dir) {
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  // Parents first, each as private as the directory itself.
  std::filesystem::path partial;
  for (const auto& part : dir) {
    partial /= part;
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace files
