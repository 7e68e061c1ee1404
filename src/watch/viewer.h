#pragma once
// sumgrid --watch: the list of shared games, and one of them followed on this terminal.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "console/screen.h"
#include "share.h"
#include "terminal/terminal.h"

namespace watch {

struct WatchRequest {
  std::optional<std::string> player;          // --watch NAME: that player's game at once
  std::vector<std::filesystem::path> places;  // where to look
  terminal::Options options;                  // the watcher's own mouse, colours and palette
};

// Runs until the watcher quits; the exit status. Throws terminal::StartError when there is no
// terminal, console::QuitRequested on a quit signal or a lost terminal.
int watch_games(const WatchRequest& request);

// The rows of the list that show games.
inline constexpr std::size_t kListed = 19;

// The list screen of `games`, the one at `chosen` marked; `crowded`: there are more than these.
void draw_list(console::Screen& screen, const std::vector<Shared>& games, bool crowded, std::size_t chosen,
               const std::optional<std::string>& waiting_for);

// The newest game of `player` among `games`, if any.
std::optional<std::size_t> game_of(const std::vector<Shared>& games, const std::string& player);

}  // namespace watch
