#pragma once
// The saved games of the data directory, as the comfort mode's list shows them.
#include <ctime>
#include <string>
#include <vector>

#include "app/app.h"

namespace storage {

struct SavedGame {
  std::string name;  // the typed name, in bytes of the code page, without ".sav"
  int level = 0;
  int rows = 0, cols = 0;
  std::time_t saved = 0;  // when the file was last written
};

// Every NAME.sav of the data directory that a load would take (a name the prompt can type, a
// readable game record), by name; at most `most` of them.
std::vector<SavedGame> saved_games(const sumgrid::FilePlace& files, std::size_t most);

// The games as one text, a line each (at most 17 lines fit a recording's line of it), and back: what a recording keeps of the list, so that a
// replay shows it without the files.
std::string listing_text(const std::vector<SavedGame>& games);
std::vector<SavedGame> parse_listing(const std::string& text);

}  // namespace storage
