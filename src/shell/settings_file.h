#pragma once
// The settings file: the options a player wants on every run, one `name = value` a line, in
// the user's config folder. The command line wins over it.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command_line.h"

namespace shell {

// What a settings file asks for; a setting it does not name stays unset.
struct Settings {
  std::optional<std::string> dir;
  std::optional<bool> no_mouse, reader, comfort, speak, bell, share, daily;
  std::optional<CommandLine::Palette> palette;
  std::optional<std::string> seed;
  std::optional<double> speed;
};

struct SettingsFile {
  Settings settings;
  // One line each for the lines left out: "line 3: unknown setting 'colour'".
  std::vector<std::string> problems;
};

// Blank lines and lines whose first non-blank is "#" are comments. `home` expands a leading
// "~/" of `dir`; without one such a dir is left out.
SettingsFile parse_settings(std::string_view text, const char* home);

// $XDG_CONFIG_HOME/sumgrid/settings, or ~/.config/sumgrid/settings when XDG_CONFIG_HOME is
// unset, empty or relative; empty when neither gives a place.
std::filesystem::path settings_path(const char* xdg_config_home, const char* home);

// The file's text. A missing file is an empty one; anything else that cannot be read (a
// folder, a pipe, a file over 64 KiB, no permission, one another user owns or every user may
// write) is `problem` and no text.
std::optional<std::string> read_settings(const std::filesystem::path& path, std::string& problem);

// Fills in what the command line did not give, where it goes with what the line asks for: a
// recording brings its own seed and modes, a watcher plays nothing.
void apply_settings(CommandLine& cl, const Settings& s);

}  // namespace shell
