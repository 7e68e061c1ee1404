#pragma once
// Where saved games and score tables live: a directory of the player's own, the same wherever
// the game is started from.
#include <filesystem>
#include <optional>
#include <string>

namespace storage {

// The environment that decides the default place; nullptr stands for an unset variable.
struct DataEnv {
  const char* home = nullptr;
  const char* xdg_data_home = nullptr;
};
DataEnv data_env_from_process();

// The directory in use, or why there is none (a line for the user, without the program name).
struct DataDir {
  std::filesystem::path path;
  std::string problem;  // empty when `path` can be used
  explicit operator bool() const { return problem.empty(); }
};

// $XDG_DATA_HOME/sumgrid, or ~/.local/share/sumgrid when XDG_DATA_HOME is unset, empty or
// relative. Nothing is created here.
DataDir default_data_dir(const DataEnv& env);
// `chosen` (from --dir) when given: it must be an existing directory. Otherwise the default,
// which may be missing but not something other than a directory.
DataDir resolve_data_dir(const std::optional<std::string>& chosen, const DataEnv& env);

// Why games and results could not be written in `dir` (for a missing one, in the nearest
// directory above it that exists), or nothing. `chosen`: it came from --dir.
std::string write_problem(const std::filesystem::path& dir, bool chosen);

// Creates `dir` and any missing parents, each with mode 0700. True when it is a directory.
bool make_data_dir(const std::filesystem::path& dir);
// Creates `dir`, a folder of tables in the data directory `home` (made as make_data_dir makes
// it when missing). The folders below `home` are made as the tables and locks in them are:
// mode 0777 less the umask, the group of a setgid folder passed on, so that in a shared
// directory every player can record there. True when it is a directory.
bool make_tables_dir(const std::filesystem::path& home, const std::filesystem::path& dir);

// Whether `path` (through any link) is a file the game itself reads or writes in the data
// directory `dir` or among its seeds' tables: a saved or kept game, a table, or one of the
// hidden files beside them (taken games, locks, files being written), made yet or not.
bool is_game_file(const std::filesystem::path& dir, const std::filesystem::path& path);

}  // namespace storage
