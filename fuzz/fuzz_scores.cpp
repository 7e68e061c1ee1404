// Arbitrary bytes as a score file, with the result of a game, a typed name and the viewer's
// keys: the result goes in at its place, nothing stored is lost, and the viewer stays on screen.
// Input: difficulty, level, found, hours, minutes, seconds, name length (0-7) and that many
// name keys, the number of viewer keys (0-15) and those keys, then the file.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "pages/pages.h"
#include "storage/score_table.h"
#include "fuzz_app.h"

namespace {

void require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "broken: %s\n", what);
  std::abort();
}

std::vector<std::uint8_t> read_all(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 8) return -1;
  std::span<const std::uint8_t> in(data, size);
  fuzz::FuzzApp f;
  auto& gs = f.app.game.gs;
  gs.difficulty = in[0];
  gs.level = in[1];
  gs.found_count = in[2];
  f.app.game.clock_hours = in[3];
  gs.elapsed_minutes = in[4];
  gs.elapsed_seconds = in[5];
  std::size_t pos = 7;
  std::size_t name_len = std::min<std::size_t>(in[6] % 8, size - pos);
  auto name = in.subspan(pos, name_len);
  pos += name_len;
  std::size_t view_len = 0;
  if (pos < size) {
    view_len = in[pos] % 16;
    ++pos;
    view_len = std::min(view_len, size - pos);
  }
  auto view_keys = in.subspan(pos, view_len);
  pos += view_len;
  auto file = in.subspan(pos);

  // The name entry, Enter, then the viewer's keys; the viewer always gets an Esc at the end.
  f.script(name);
  f.keys.enter();
  f.script(view_keys);
  f.keys.esc().esc().ext(console::key::right).esc();

  int d = std::min<int>(gs.difficulty, 3);
  auto path = fuzz::work_dir() / ("score" + std::to_string(d) + ".dat");
  {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  }
  auto old_table = storage::parse_table(file);
  try {
    pages::show_points(f.app, pages::write_points(f.app));
  } catch (const console::ScriptedKeys::ScriptEnd&) {
  }

  auto after = read_all(path);
  if (after.size() == file.size() && std::equal(after.begin(), after.end(), file.begin())) {
    // Nothing recorded (the name was given up, or the write failed): the file is as it was.
  } else {
    require(after.size() == (old_table.size() + 1) * storage::kEntrySize, "not one entry more than before");
    auto table = storage::parse_table(after);
    std::size_t at = storage::insertion_index(old_table, gs.level, gs.found_count);
    require(table[at].level == gs.level && table[at].found == gs.found_count, "the result is not at its place");
    require(table[at].hours == f.app.game.clock_hours && table[at].minutes == gs.elapsed_minutes &&
                table[at].seconds == gs.elapsed_seconds,
            "the result's time is wrong");
    table.erase(table.begin() + static_cast<std::ptrdiff_t>(at));
    require(table == old_table, "a stored entry was lost or changed");
    std::size_t kept = std::min<std::size_t>(after.size(), gs.score_buffer.size());
    require(std::equal(after.begin(), after.begin() + static_cast<std::ptrdiff_t>(kept), gs.score_buffer.begin()),
            "the record does not hold the start of the table");
  }
  require(f.screen.row >= 0 && f.screen.row < console::kRows && f.screen.col >= 0 && f.screen.col < console::kCols,
          "cursor off the screen");
  fuzz::empty_work_dir();
  return 0;
}
