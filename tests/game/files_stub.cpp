// Stand-ins for the file layer until it exists, so the game's tests link.
#include "files/files.h"

namespace files {
__attribute__((weak)) Step save_game(App&) { return Step::play; }
__attribute__((weak)) Step load_game(App&, Step on_cancel) { return on_cancel; }
__attribute__((weak)) Step write_points(App&) { return Step::menu; }
__attribute__((weak)) void show_scores(App&) {}
}  // namespace files
