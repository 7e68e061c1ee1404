/*
 * Checks the chain that turns a typed seed into repeatable draws. A text is first judged fit or
 * unfit, then combined with a name and a list of numbers into a 64-bit key, and the key starts a
 * stream clock whose hundredths serve as the draws. SeededRandom ties this together: starting a
 * board clears the draw state, and a count of boards makes the next one differ until a restart.
 */
#include "console/seed.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "console/testing/scripted_clock.h"

namespace {

using console::Byte;
using console::DrawSite;

TEST(Seed, WhatTextCanBeASeed) {
  struct Row {
    std::string text;
    std::string problem;
  };
  // An empty problem means that the text is accepted. The limit is in bytes, not characters: 64
  // pass and 65 do not, and a Cyrillic letter uses up two.
  const Row rows[] = {
      {"zebra", ""},
      {"2026-12-25", ""},
      {"\xD0\xB6\xD0\xB8\xD1\x80\xD0\xB0\xD1\x84", ""},  // "жираф"
      {"a b/../$%", ""},                                    // any printable text
      {std::string(64, 'x'), ""},
      {std::string(32, '\xD0') + "", "the seed is not UTF-8 text"},
      {std::string(65, 'x'), "the seed is longer than 64 bytes"},
      {"", "the seed is empty"},
      {"tab\there", "the seed holds a control character"},
      {"del\x7F", "the seed holds a control character"},
      {"c1\xC2\x85", "the seed holds a control character"},  // NEL
      {"\xC0\xAF", "the seed is not UTF-8 text"},             // an overlong "/"
      {"\xED\xA0\x80", "the seed is not UTF-8 text"},         // a surrogate
      {"cut\xE2\x82", "the seed is not UTF-8 text"},
      {"\xF4\x90\x80\x80", "the seed is not UTF-8 text"},     // past U+10FFFF
  };
  for (const auto& row : rows) EXPECT_EQ(console::seed_problem(row.text), row.problem) << row.text;
}

// The day is checked against its month and the leap rule: 2000 divides by 400 and has a 29
// February, 1900 divides by 100 but not by 400 and has none.
TEST(Seed, ADayIsADateTheCalendarHas) {
  const struct {
    const char* text;
    bool day;
  } rows[] = {
      {"2027-01-01", true},  {"2028-02-29", true},  {"2000-02-29", true},  {"9999-12-31", true},
      {"2027-02-29", false}, {"1900-02-29", false}, {"2027-02-30", false}, {"2027-04-31", false},
      {"2027-13-01", false}, {"2027-00-10", false}, {"2027-01-00", false}, {"0000-01-01", false},
      {"9999-99-99", false}, {"2027-1-01", false},  {"2027/01/01", false}, {"2027-01-011", false},
  };
  for (const auto& row : rows) EXPECT_EQ(console::is_day_text(row.text), row.day) << row.text;
}

TEST(Seed, OnScreenEveryCharacterIsOneMikByte) {
  EXPECT_EQ(console::seed_as_mik("zebra $1"), "zebra $1");
  EXPECT_EQ(console::seed_as_mik("\xD0\x96\xD0\xB0"), "\x86\xA0");  // "Жа"
  EXPECT_EQ(console::seed_as_mik("\xE2\x82\xAC!"), "?!");           // a euro sign MIK lacks
}

// Reading moves a stream clock on, so a second call continues where the first ended instead of
// repeating it.
std::vector<Byte> take(console::Clock& clock, int n) {
  std::vector<Byte> out;
  for (int k = 0; k < n; ++k) out.push_back(clock.now().hundredths);
  return out;
}

TEST(Seed, AStreamIsItsKeyAlone) {
  console::StreamClock a, b;
  a.start(console::stream_key("zebra", "board", {0, 2, 2, 1, 5}));
  b.start(console::stream_key("zebra", "board", {0, 2, 2, 1, 5}));
  auto values = take(a, 200);
  EXPECT_EQ(values, take(b, 200));
  for (Byte v : values) EXPECT_LT(v, 100);
  EXPECT_GT(std::set<Byte>(values.begin(), values.end()).size(), 50u);  // not stuck on a few

  // Pinned: a seed must deal the same boards in every version and on every machine, or shared
  // seeds and recorded seeded games would mean nothing.
  EXPECT_EQ((std::vector<Byte>{values.begin(), values.begin() + 8}),
            (std::vector<Byte>{52, 36, 54, 28, 39, 46, 76, 85}));
}

TEST(Seed, EveryPartOfTheKeyCounts) {
  const std::uint64_t keys[] = {
      console::stream_key("zebra", "board", {0, 2, 2, 1, 5}),
      console::stream_key("zebrb", "board", {0, 2, 2, 1, 5}),
      console::stream_key("zebra", "reveal", {0, 2, 2, 1, 5}),
      console::stream_key("zebra", "board", {1, 2, 2, 1, 5}),
      console::stream_key("zebra", "board", {0, 2, 3, 1, 5}),
      console::stream_key("zebra", "board", {0, 2, 2, 1, 6}),
      console::stream_key("zebra", "board", {0, 2, 2, 1}),
      console::stream_key("zebr", "aboard", {0, 2, 2, 1, 5}),  // texts do not run together
  };
  // A set drops duplicates, so it is as large as the array only if no two keys are equal. The last
  // key's texts join to the same letters as the first's, zebraboard, and the key before it lacks
  // only the final number.
  EXPECT_EQ(std::set<std::uint64_t>(std::begin(keys), std::end(keys)).size(), std::size(keys));
}

TEST(Seed, ABoardStartsAfreshWhateverCameBefore) {
  console::SeededRandom seeded("zebra");
  console::RandomState random;
  random.running_draw = {17, 42, 99};
  random.recent_numbers.fill(7);
  random.recent_pos = 5;
  seeded.start_board(random, 2, 2, 1, 5);
  EXPECT_EQ(random.running_draw, (std::array<Byte, 3>{}));
  EXPECT_EQ(random.recent_numbers, (std::array<Byte, 100>{}));
  EXPECT_EQ(random.recent_pos, 0);
  EXPECT_EQ(seeded.boards(), 1u);
  auto first = take(seeded.clock(DrawSite::board), 20);

  // The arguments are the same as before, so only the count of boards started can make the
  // difference. After restart() the next board is board 0 again and equals the first.
  seeded.start_board(random, 2, 2, 1, 5);
  EXPECT_NE(take(seeded.clock(DrawSite::board), 20), first);  // board 1 is another board
  seeded.restart();
  seeded.start_board(random, 2, 2, 1, 5);
  EXPECT_EQ(take(seeded.clock(DrawSite::board), 20), first);
}

}  // namespace
