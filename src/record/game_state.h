/*
 * Keeps a whole game in byte fields and two-byte words, whose defaults make up a fresh record.
 * Other code uses the fields by name, while name entry and the save code take spans over the same
 * memory, so a write through a span changes the fields at once. A cell's state is not stored but
 * worked out on demand from its value, entry and mark. The assertions at the end stop the build as
 * soon as a field moves.
 */
#pragma once
// The game record. Its byte image is the saved-game file, so its layout is fixed to the byte.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

#include "console/screen.h"

namespace game {

using console::Byte;  // one byte type, the screen's and the record's

// A 16-bit word stored low byte first, whatever the machine.
struct LeWord {
  Byte lo = 0;
  Byte hi = 0;
  // The bytes are promoted to int before the shift, so no bit is lost: lo 0x34 and hi 0x12 give
  // 0x1234.
  constexpr operator std::uint16_t() const { return static_cast<std::uint16_t>(lo | hi << 8); }
  // Lets a word field be set like a plain number: 300 is stored as lo 44 and hi 1.
  constexpr LeWord& operator=(std::uint16_t v) {
    lo = static_cast<Byte>(v & 0xFF);
    hi = static_cast<Byte>(v >> 8);
    return *this;
  }
};

// Needed where a default is not zero: an array initialised as {0x70} would set its first element
// and leave the rest 0.
template <std::size_t N>
constexpr std::array<Byte, N> filled(Byte b) {
  std::array<Byte, N> a{};
  for (auto& x : a) x = b;
  return a;
}

inline constexpr Byte kRevealMark = '*';
inline constexpr Byte kNoCell = 255;
inline constexpr int kMaxLines = 8;  // the total arrays hold 8 rows and 8 columns

struct GameState {
  Byte last_minutes = 0;
  // The class on the table page, apart from difficulty: show_tables starts it from there, and
  // paging then moves this one alone, so the game's own class stays.
  Byte viewed_difficulty = 0;
  std::array<Byte, 10> save_name{'d', 'u', 'v', '.', 's', 'a', 'v', 0, 0, 0};
  // The class digit is at index 5, kTableDigitAt.
  std::array<Byte, 12> score_file_name{'s', 'c', 'o', 'r', 'e', '0', '.', 'd', 'a', 't', 0, 0};
  Byte clock_work = 60;
  // write_save sets this before it writes the record, so the saved image carries the handle of its
  // own file.
  LeWord file_handle{};
  LeWord score_size{};
  Byte difficulty = 0;
  Byte number_spread = 0;
  Byte round = 0;
  Byte level = 1;
  Byte reveal_cost = 0;
  Byte hint_cost = 0;
  Byte reserve = 22;
  Byte entries_made = 1;
  Byte found_attr = 0x4F;
  Byte found_count = 0;
  Byte reveal_count = 0;
  // A full name of six letters takes offsets 40 to 45 and its "$" 46; the zero after it lands on
  // 47, the low byte of cell_index. Anything kept in cell_index may therefore be lost during name
  // entry.
  std::array<Byte, 7> entry_text{};  // also score_name, whose "$" and zero may run into cell_index
  LeWord cell_index{};
  Byte selected_cell = 0;
  Byte min_limit = 0;
  Byte max_low_border = 0;
  Byte board_top = 6;
  Byte board_left = 5;
  Byte draw_row = 0;
  Byte draw_col = 0;
  Byte work_value = 0;
  Byte last_cell = 0;
  // The default 0 leaves no numbers to pick from; fitted_limit(0, 1, 4) raises it to 5.
  Byte limit = 0;
  Byte low_border = 1;
  Byte vertical = 2;
  Byte vertical_min = 2;
  Byte vertical_max = 6;
  Byte horizontal = 2;
  Byte horizontal_min = 2;
  Byte horizontal_max = 6;
  std::array<Byte, 4> start_time{};  // minutes, hours, hundredths, seconds
  Byte elapsed_minutes = 60;
  Byte elapsed_seconds = 60;
  std::array<Byte, 256> cell_value{};
  std::array<Byte, 256> cell_entry{};
  std::array<Byte, 256> cell_attr = filled<256>(0x70);
  std::array<Byte, 256> cell_mark{};
  std::array<LeWord, 8> row_total{};
  std::array<LeWord, 8> col_total{};
  std::array<LeWord, 8> row_open{};
  std::array<LeWord, 8> col_open{};
  // The table page's reading line parses the best entry from the front of this buffer, not from
  // the file.
  std::array<Byte, 121> score_buffer{};

  // start_time byte positions
  static constexpr int kStartMinutes = 0, kStartHours = 1, kStartHundredths = 2, kStartSeconds = 3;

  // The record as bytes: the saved-game image, and the fields that text entry writes across.
  std::span<Byte, 1281> bytes() { return std::span<Byte, 1281>(reinterpret_cast<Byte*>(this), 1281); }
  // Lets code holding a const record, such as the reading views, look at the name bytes without a
  // copy.
  std::span<const Byte, 1281> bytes() const {
    return std::span<const Byte, 1281>(reinterpret_cast<const Byte*>(this), 1281);
  }
  // The name of "WRITE POINTS": six positions, "$" and a zero byte, from offset 40.
  std::span<Byte> score_name() { return bytes().subspan(40, 8); }
  // save_name as an edit buffer: three positions, ".sav" and a zero byte.
  std::span<Byte> save_name_field() { return bytes().subspan(2, 10); }

  // In a fresh record value and entry are both 0, so each cell counts as matched until a nonzero
  // value is put in. The index is not checked and must be 0 to 255.
  bool matched(int i) const {
    auto k = static_cast<std::size_t>(i);
    return cell_entry[k] == cell_value[k];
  }
  bool revealed(int i) const { return cell_mark[static_cast<std::size_t>(i)] == kRevealMark; }
  // A cell stops being open either way, by a right entry or by the reveal mark, whatever its entry
  // then holds.
  bool open(int i) const { return !matched(i) && !revealed(i); }
};

// offsetof and the byte view depend on this: no virtual functions, and no mix of public and
// private fields.
static_assert(std::is_standard_layout_v<GameState>);
static_assert(std::is_trivially_copyable_v<GameState>);
// Alignment 1 keeps padding out: a plain 16-bit integer would usually push file_handle from offset
// 25 to 26 and shift all that follows.
static_assert(sizeof(LeWord) == 2 && alignof(LeWord) == 1);
static_assert(sizeof(GameState) == 1281);
// The size alone would not notice two one-byte fields changing places, so each offset is pinned as
// well.
static_assert(offsetof(GameState, viewed_difficulty) == 1);
// save_name_field and the save page's save_name use this 2 as a literal; they must change together
// with it.
static_assert(offsetof(GameState, save_name) == 2);
static_assert(offsetof(GameState, score_file_name) == 12);
static_assert(offsetof(GameState, clock_work) == 24);
static_assert(offsetof(GameState, file_handle) == 25);
static_assert(offsetof(GameState, score_size) == 27);
static_assert(offsetof(GameState, difficulty) == 29);
static_assert(offsetof(GameState, number_spread) == 30);
static_assert(offsetof(GameState, round) == 31);
static_assert(offsetof(GameState, level) == 32);
static_assert(offsetof(GameState, reveal_cost) == 33);
static_assert(offsetof(GameState, hint_cost) == 34);
static_assert(offsetof(GameState, reserve) == 35);
static_assert(offsetof(GameState, entries_made) == 36);
static_assert(offsetof(GameState, found_attr) == 37);
static_assert(offsetof(GameState, found_count) == 38);
static_assert(offsetof(GameState, reveal_count) == 39);
// The 40 is repeated in score_name and in typed_name of the points page.
static_assert(offsetof(GameState, entry_text) == 40);
static_assert(offsetof(GameState, cell_index) == 47);
static_assert(offsetof(GameState, selected_cell) == 49);
static_assert(offsetof(GameState, min_limit) == 50);
static_assert(offsetof(GameState, max_low_border) == 51);
static_assert(offsetof(GameState, board_top) == 52);
static_assert(offsetof(GameState, board_left) == 53);
static_assert(offsetof(GameState, draw_row) == 54);
static_assert(offsetof(GameState, draw_col) == 55);
static_assert(offsetof(GameState, work_value) == 56);
static_assert(offsetof(GameState, last_cell) == 57);
static_assert(offsetof(GameState, limit) == 58);
static_assert(offsetof(GameState, low_border) == 59);
static_assert(offsetof(GameState, vertical) == 60);
static_assert(offsetof(GameState, vertical_min) == 61);
static_assert(offsetof(GameState, vertical_max) == 62);
static_assert(offsetof(GameState, horizontal) == 63);
static_assert(offsetof(GameState, horizontal_min) == 64);
static_assert(offsetof(GameState, horizontal_max) == 65);
static_assert(offsetof(GameState, start_time) == 66);
static_assert(offsetof(GameState, elapsed_minutes) == 70);
static_assert(offsetof(GameState, elapsed_seconds) == 71);
static_assert(offsetof(GameState, cell_value) == 72);
static_assert(offsetof(GameState, cell_entry) == 328);
static_assert(offsetof(GameState, cell_attr) == 584);
static_assert(offsetof(GameState, cell_mark) == 840);
static_assert(offsetof(GameState, row_total) == 1096);
static_assert(offsetof(GameState, col_total) == 1112);
static_assert(offsetof(GameState, row_open) == 1128);
static_assert(offsetof(GameState, col_open) == 1144);
// The last field: 1160 plus its 121 bytes gives the 1281 of the whole record.
static_assert(offsetof(GameState, score_buffer) == 1160);

}  // namespace game
