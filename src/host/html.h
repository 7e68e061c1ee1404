#pragma once
// The tables of a data folder as static web pages, and a player that plays each kept recording
// in the browser to its final screen: everything the pages need lies in the folder they are
// written to, so any web server can serve it and no request leaves it.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace host {

// The screens a recording showed, for the pages' player: JSON of the glyph of each byte, and
// a frame for each input (its moment, the cursor, the cells that changed) and one for the end.
// Nothing when it does not replay as recorded.
std::optional<std::string> replay_frames(std::string_view recording);

struct Pages {
  int status = 0;        // 0 written; 1 a page could not be written; 2 no such data folder
  std::string message;   // one line for the user
};
// --html DIR: index.html and a page for each table folder of `data` (its own tables, daily/*,
// seeds/*), a replay page for each result whose recording the host kept, style.css and
// player.js, all in `out`, each written whole before it takes its name.
Pages write_pages(const std::filesystem::path& data, const std::filesystem::path& out);

}  // namespace host
