#include "data_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <system_error>

namespace storage {

namespace {

constexpr const char* kAppDir = "sumgrid";

// A usable base: set, not empty, and absolute (a relative one would depend on where the game
// was started, which is what a data directory is there to avoid).
bool usable_base(const char* value) { return value && value[0] == '/'; }

// Drops "." and empty parts (repeated or trailing slashes) and nothing else: a ".." after a
// symbolic link leads where the link points, so it is left for the system to follow.
std::filesystem::path tidy(const std::filesystem::path& p) {
  std::filesystem::path out;
  for (const auto& part : p) {
    if (part.empty() || part == ".") continue;
    out /= part;
  }
  return out.empty() ? p : out;
}

// Makes the folders of `below` one by one under `at`, each with `mode` less the umask. True
// when the last is then a directory.
bool make_folders(std::filesystem::path at, const std::filesystem::path& below, mode_t mode) {
  for (const auto& part : below) {
    if (part == ".") continue;
    at /= part;
    if (::mkdir(at.c_str(), mode) != 0 && errno != EEXIST) return false;
  }
  struct stat st {};
  return ::stat(at.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

DataEnv data_env_from_process() { return {std::getenv("HOME"), std::getenv("XDG_DATA_HOME")}; }

DataDir default_data_dir(const DataEnv& env) {
  if (usable_base(env.xdg_data_home)) return {tidy(std::filesystem::path(env.xdg_data_home) / kAppDir), {}};
  if (usable_base(env.home))
    return {tidy(std::filesystem::path(env.home) / ".local" / "share" / kAppDir), {}};
  return {{},
          "no place for saved games and results: HOME and XDG_DATA_HOME are not set (or not "
          "absolute paths); use --dir DIR"};
}

DataDir resolve_data_dir(const std::optional<std::string>& chosen, const DataEnv& env) {
  if (!chosen) {
    // It may be missing (it is made when first needed), but something else under its name
    // would fail every save and result without a word of why.
    DataDir d = default_data_dir(env);
    struct stat st {};
    if (!d) return d;
    if (::lstat(d.path.c_str(), &st) != 0) {
      if (errno != ENOENT)  // a parent that is a file, or one that cannot be searched
        d.problem = std::string("'").append(d.path.string()) + "': " + std::strerror(errno) + "; use --dir DIR";
    } else if (::stat(d.path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      d.problem = std::string("'").append(d.path.string()) + "' is not a directory; remove it or use --dir DIR";
    }
    return d;
  }
  const std::string& dir = *chosen;
  if (dir.empty()) return {{}, "--dir needs a directory name"};
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0)
    return {dir, "directory '" + dir + "': " + std::strerror(errno)};
  if (!S_ISDIR(st.st_mode)) return {dir, "'" + dir + "' is not a directory"};
  // Absolute, so that what --help and the messages name stays right whatever the cwd.
  std::error_code ec;
  auto abs = std::filesystem::absolute(dir, ec);
  if (ec) return {dir, {}};
  return {tidy(abs), {}};
}

// Messages start with append(), not "'" + string: g++ 12 warns of an overlap that cannot be
// there when it inlines the insert at the front.
std::string write_problem(const std::filesystem::path& dir, bool chosen) {
  // What will be made has to be made in the nearest directory that exists.
  std::filesystem::path at = dir;
  struct stat st {};
  while (::stat(at.c_str(), &st) != 0 && errno == ENOENT && at.has_relative_path() && at != at.parent_path())
    at = at.parent_path();
  if (::access(at.c_str(), W_OK | X_OK) == 0) return {};
  std::string why = std::strerror(errno);
  if (at == dir)
    return std::string(chosen ? "directory '" : "'").append(dir.string()) + "' cannot be written: " + why + (chosen ? "" : "; use --dir DIR");
  return std::string("'").append(dir.string()) + "' cannot be made in '" + at.string() + "': " + why + (chosen ? "" : "; use --dir DIR");
}

bool make_data_dir(const std::filesystem::path& dir) {
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  // Parents first, each as private as the directory itself.
  return make_folders({}, dir, 0700);
}

bool make_tables_dir(const std::filesystem::path& home, const std::filesystem::path& dir) {
  if (!make_data_dir(home)) return false;
  auto below = dir.lexically_relative(home);
  if (below.empty() || *below.begin() == "..") return make_data_dir(dir);  // not below it after all
  return make_folders(home, below, 0777);
}

namespace {

bool game_file_name(std::string_view name) {
  return name.starts_with('.') || name.ends_with(".sav") || name.ends_with(".dat");
}

// Where `path` leads, inside the data directory `home` (both made whole, links followed).
bool inside(const std::filesystem::path& home, const std::filesystem::path& path) {
  const auto rel = path.lexically_relative(home);
  return !rel.empty() && *rel.begin() != ".." && *rel.begin() != ".";
}

}  // namespace

bool is_game_file(const std::filesystem::path& dir, const std::filesystem::path& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path home = fs::weakly_canonical(fs::absolute(dir, ec), ec);
  if (ec) return false;
  const fs::path where = fs::weakly_canonical(fs::absolute(path, ec), ec);
  if (!ec && inside(home, where) && game_file_name(where.filename().string())) return true;
  // A second name of a file of the game's, made with ln, is found by the file itself.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink < 2) return false;
  for (auto it = fs::recursive_directory_iterator(home, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    struct stat other {};
    if (game_file_name(it->path().filename().string()) && ::lstat(it->path().c_str(), &other) == 0 &&
        other.st_dev == st.st_dev && other.st_ino == st.st_ino)
      return true;
  }
  return false;
}

}  // namespace storage
