#include "storage/score_table.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "pages/pages.h"
#include "run/reader.h"
#include "storage/score_report.h"
#include "support/file_test_support.h"

namespace {

using storage::ScoreEntry;
using storage::ScoreTable;
using files_test::names_in;
using game::Byte;
using sumgrid::Step;
using testing_support::read_bytes;
using testing_support::write_bytes;

using files_test::entry;

std::vector<unsigned char> bytes_of(const ScoreTable& t, std::size_t extra = 0) {
  auto b = storage::table_bytes(t);
  b.resize(b.size() + extra, 0xEE);
  return b;
}

std::string name_of(const ScoreEntry& e) {
  auto n = storage::shown_name(e);
  return {n.begin(), n.end()};
}

struct ScoreTest : ::testing::Test {
  testing_support::Harness h;

  std::filesystem::path table_path(int d) { return h.app.files.dir / ("score" + std::to_string(d) + ".dat"); }
  ScoreTable table(int d) { return storage::parse_table(read_bytes(table_path(d))); }

  // The end of a game: a result, a name typed and accepted, the table left with Esc.
  Step record(Byte level, Byte found, const std::string& typed, Byte difficulty = 0) {
    h.app.game.gs.level = level;
    h.app.game.gs.found_count = found;
    h.app.game.gs.difficulty = difficulty;
    h.keys.type(typed).enter().esc();
    return testing_support::finish_game(h.app).next;
  }
  // The end of a game whose result cannot be recorded: the screen while the message waits for
  // its key, after which the table is shown and left with Esc.
  std::string record_failing(Byte level, Byte found, const std::string& typed) {
    h.app.game.gs.level = level;
    h.app.game.gs.found_count = found;
    std::string shown;
    h.keys.type(typed).enter().then([&] { shown = h.text(21, 0, 80) + h.text(22, 0, 80) + h.text(23, 0, 80); });
    h.keys.type("k").esc();
    auto written = testing_support::finish_game(h.app);
    EXPECT_EQ(written.next, Step::menu);
    EXPECT_TRUE(h.keys.empty()) << "the message took no key, or the table none";
    EXPECT_FALSE(written.settled());
    return shown;
  }
};

TEST_F(ScoreTest, ResultsGoAfterEveryEntryAsGoodOrBetter) {
  record(3, 10, "a");
  record(5, 4, "b");
  record(3, 12, "c");
  record(3, 12, "tie");  // equal to "c": after it
  record(3, 10, "d");    // equal to "a": after it
  record(1, 200, "e");   // a lower level, however many found
  auto t = table(0);
  ASSERT_EQ(t.size(), 6u);
  std::vector<std::string> names;
  for (const auto& e : t) names.push_back(name_of(e));
  EXPECT_EQ(names, (std::vector<std::string>{"b", "c", "tie", "a", "d", "e"}));
  EXPECT_EQ(t[0].level, 5);
  EXPECT_EQ(t[0].found, 4);
  EXPECT_EQ(t[3].found, 10);
}

TEST_F(ScoreTest, TheFirstResultMakesAFileOfOneEntry) {
  h.app.game.clock_hours = 1;
  h.app.game.gs.elapsed_minutes = 5;
  h.app.game.gs.elapsed_seconds = 7;
  EXPECT_EQ(record(4, 9, "bob", 2), Step::menu);
  EXPECT_EQ(names_in(h.app.files.dir), (std::set<std::string>{"score2.dat", ".score2.dat.lock"}));
  auto bytes = read_bytes(table_path(2));
  ASSERT_EQ(bytes.size(), 16u);
  EXPECT_EQ(bytes[0], 9);
  EXPECT_EQ(std::string(bytes.begin() + 1, bytes.begin() + 6), std::string("bob$\0", 5));
  EXPECT_EQ(bytes[9], 1);
  EXPECT_EQ(bytes[10], 5);
  EXPECT_EQ(bytes[11], 7);
  EXPECT_EQ(bytes[14], 4);
  EXPECT_EQ(std::string(h.app.game.gs.score_file_name.begin(), h.app.game.gs.score_file_name.begin() + 11),
            std::string("score2.dat\0", 11));
  EXPECT_EQ(h.app.game.gs.score_size, 16);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), h.app.game.gs.score_buffer.begin()));
  // Back to the main menu on a clear screen.
  for (int r = 0; r < 25; ++r) ASSERT_EQ(h.text(r, 0, 80), std::string(80, ' ')) << r;
}

TEST_F(ScoreTest, NamesAsTypedAndAsShown) {
  struct Row {
    std::string typed;
    std::string stored;  // the start of player_name
    std::string shown;   // columns 14 to 19 of the table line
  };
  const Row rows[] = {
      {"", "$", "      "},
      {"abc", std::string("abc$\0", 5), "abc   "},
      {"abcdef", "abcdef$", "abcdef"},
      {"abcdefg", "abcdeg$", "abcdeg"},  // a seventh character replaces the sixth
      {"ab$cd", "ab$cd$", "ab    "},     // a "$" ends the name as shown
  };
  for (const auto& row : rows) {
    h.app.game.gs = game::GameState{};
    std::filesystem::remove(table_path(0));
    std::string shown;
    h.app.game.gs.level = 1;
    h.keys.type(row.typed).enter().then([&] { shown = h.text(4, 14, 6); }).esc();
    testing_support::finish_game(h.app);
    auto t = table(0);
    ASSERT_EQ(t.size(), 1u) << row.typed;
    EXPECT_EQ(std::string(t[0].player_name.begin(), t[0].player_name.begin() + row.stored.size()), row.stored)
        << row.typed;
    EXPECT_EQ(shown, row.shown) << row.typed;
  }
}

TEST_F(ScoreTest, EscAtTheNameRecordsNothingAndStillShowsTheTable) {
  write_bytes(table_path(0), bytes_of({entry(2, 3, "old")}));
  std::string shown;
  h.keys.type("new").esc().then([&] { shown = h.text(4, 14, 3); }).esc();
  EXPECT_EQ(testing_support::finish_game(h.app).next, Step::menu);
  EXPECT_EQ(shown, "old");
  EXPECT_EQ(table(0).size(), 1u);
}

// The viewer on its own, stopping at the first key so that the page can be read.
struct ViewerTest : ScoreTest {
  void show(int difficulty) {
    h.app.game.gs.difficulty = static_cast<Byte>(difficulty);
    h.keys.then([] { throw std::runtime_error("page drawn"); });
    EXPECT_THROW(pages::show_scores(h.app), std::runtime_error);
  }
};

TEST_F(ViewerTest, APageCellByCell) {
  write_bytes(table_path(1), bytes_of({entry(7, 12, "anna", 1, 5, 7), entry(3, 250, "bo", 0, 59, 0)}));
  show(1);
  const std::string header = "H I G H        R E S U L T S:             :";
  EXPECT_EQ(h.text(0, 0, static_cast<int>(header.size()) + 1), header + " ");
  EXPECT_EQ(h.text(0, 50, 8), "HARD    ");
  EXPECT_EQ(files_test::utf8_text(h, 2, 15, 3), "ИМЕ");
  EXPECT_EQ(h.text(2, 36, 8), "FINDED  ");
  EXPECT_EQ(h.text(2, 50, 5), "TIME ");
  EXPECT_EQ(h.text(2, 63, 4), "LEVL");
  EXPECT_EQ(h.text(4, 0, 80), std::string(11, ' ') + "01 anna  " + std::string(20, '.') + "012   1\xB7. 05:07" +
                                  std::string(10, ' ') + "07" + std::string(13, ' '));
  EXPECT_EQ(h.text(5, 0, 80), std::string(11, ' ') + "02 bo    " + std::string(20, '.') + "250       59:00" +
                                  std::string(10, ' ') + "03" + std::string(13, ' '));
  EXPECT_EQ(h.text(6, 0, 80), std::string(80, ' '));
  EXPECT_EQ(h.text(22, 11, 50), "PRESS A KEY <------->TO CONTINIUE    ,ESC -FINISH ");
  for (int r = 0; r < 25; ++r)
    for (int c = 0; c < 80; ++c) ASSERT_EQ(h.attr(r, c), 0x07) << r << "," << c;
  EXPECT_EQ(h.screen.row, 23);
  EXPECT_EQ(h.screen.col, 0);
}

// A name is written as any text of the game is: tab, carriage return, line feed and bell act,
// they are not glyphs. The dots and numbers after it keep their columns.
TEST_F(ViewerTest, ControlBytesInANameActAsTheyDoInAnyText) {
  struct Row {
    std::string name;  // before the "$"
    int row, col;
    std::string shown;  // from (row, col)
    unsigned bells;
  };
  const Row rows[] = {
      {"A\tB", 4, 14, "A B", 0},           // on to column 16, the cell passed blank
      {"\tA", 4, 14, "  A", 0},            // from 14 to 16, not a whole tab width
      {"A\nB", 5, 15, "B", 0},             // a row down, the column kept
      {"AB\rC", 4, 0, "C", 0},             // back to column 0 of the row
      {"A\aB", 4, 14, "AB", 1},            // a bell rings and takes no cell
  };
  for (const auto& row : rows) {
    write_bytes(table_path(0), bytes_of({entry(1, 1, row.name)}));
    h.screen.bells = 0;
    show(0);
    EXPECT_EQ(h.text(row.row, row.col, static_cast<int>(row.shown.size())), row.shown) << row.name;
    EXPECT_EQ(h.screen.bells, row.bells) << row.name;
    EXPECT_EQ(h.text(4, 20, 20), std::string(20, '.')) << row.name;
    EXPECT_EQ(h.text(4, 40, 3), "001") << row.name;
  }
}

TEST_F(ViewerTest, NoFileShowsTheBlinkingApology) {
  show(3);
  const std::string sorry = "SORRY THERE ISN'T WRITED RESULTTS ";
  EXPECT_EQ(h.text(11, 11, static_cast<int>(sorry.size())), sorry);
  for (int c = 11; c < 11 + static_cast<int>(sorry.size()); ++c) EXPECT_EQ(h.attr(11, c), 0x84) << c;
  EXPECT_EQ(h.attr(11, 10), 0x07);
  EXPECT_EQ(h.text(22, 11, 11), "PRESS A KEY");
  EXPECT_EQ(h.text(0, 0, 4), "scor");  // the open message, where the cursor stood
}

TEST_F(ViewerTest, TwentyEntriesShowSeventeenAndAllStay) {
  ScoreTable t;
  for (int i = 0; i < 20; ++i) t.push_back(entry(static_cast<Byte>(9 - i / 3), static_cast<Byte>(100 - i), std::string("p").append(std::to_string(i))));
  write_bytes(table_path(0), bytes_of(t));
  show(0);
  EXPECT_EQ(h.text(20, 11, 6), "17 p16");
  EXPECT_EQ(h.text(21, 0, 80), std::string(80, ' '));

  // A result that belongs at place 20 of 21: nothing stored is dropped.
  h.app.game.gs.level = 3;
  h.app.game.gs.found_count = 82;
  h.keys.type("new").enter().esc();
  testing_support::finish_game(h.app);
  auto after = table(0);
  ASSERT_EQ(after.size(), 21u);
  for (int i = 0; i < 19; ++i) EXPECT_EQ(after[static_cast<std::size_t>(i)], t[static_cast<std::size_t>(i)]) << i;
  EXPECT_EQ(name_of(after[19]), "new");
  EXPECT_EQ(after[20], t[19]);
  // The record keeps as much of the table as its area holds.
  EXPECT_EQ(h.app.game.gs.score_size, 121);
  auto bytes = read_bytes(table_path(0));
  EXPECT_TRUE(std::equal(h.app.game.gs.score_buffer.begin(), h.app.game.gs.score_buffer.end(), bytes.begin()));
}

TEST_F(ViewerTest, ATrailingPartialEntryIsIgnoredAndNotWrittenBack) {
  ScoreTable t = {entry(5, 5, "x"), entry(2, 2, "y")};
  write_bytes(table_path(0), bytes_of(t, 5));
  show(0);
  EXPECT_EQ(h.text(5, 11, 4), "02 y");
  EXPECT_EQ(h.text(6, 0, 80), std::string(80, ' '));

  h.app.game.gs.level = 1;
  h.keys.type("z").enter().esc();
  testing_support::finish_game(h.app);
  auto bytes = read_bytes(table_path(0));
  ASSERT_EQ(bytes.size(), 48u);
  auto after = storage::parse_table(bytes);
  EXPECT_EQ(after[0], t[0]);
  EXPECT_EQ(after[1], t[1]);
  EXPECT_EQ(name_of(after[2]), "z");
}

TEST_F(ScoreTest, AFailedWriteLeavesTheOldTable) {
  auto old = bytes_of({entry(5, 5, "x"), entry(4, 4, "y"), entry(3, 3, "w")});
  write_bytes(table_path(0), old);
  {
    files_test::FileSizeLimit limit(40);
    EXPECT_NE(record_failing(6, 1, "z").find("CAN'T WRITE FILE"), std::string::npos);
  }
  EXPECT_EQ(read_bytes(table_path(0)), old);
  EXPECT_EQ(names_in(h.app.files.dir), (std::set<std::string>{"score0.dat", ".score0.dat.lock"}));
}

// A table its owner may not write neither opens nor is replaced: the open and the create
// message, the second waiting for its key,
// nothing is recorded and the file stays as it was. A table that is replaced keeps its mode.
TEST_F(ScoreTest, AReadOnlyTableStaysAndAReplacedOneKeepsItsMode) {
  auto old = bytes_of({entry(5, 5, "x")});
  write_bytes(table_path(0), old);
  ASSERT_EQ(::chmod(table_path(0).c_str(), 0444), 0);
  const std::string shown = record_failing(6, 1, "z");
  EXPECT_NE(shown.find("score0.dat -- CAN'T OPEN FILE  --"), std::string::npos) << shown;
  EXPECT_NE(shown.find("!!!  CAN'T CRATE FILE !!!"), std::string::npos) << shown;
  EXPECT_EQ(read_bytes(table_path(0)), old);
  EXPECT_EQ(files_test::mode_of(table_path(0)), 0444u);
  EXPECT_EQ(names_in(h.app.files.dir), (std::set<std::string>{"score0.dat", ".score0.dat.lock"}));

  ASSERT_EQ(::chmod(table_path(0).c_str(), 0640), 0);
  record(6, 1, "z");
  EXPECT_EQ(table(0).size(), 2u);
  EXPECT_EQ(files_test::mode_of(table_path(0)), 0640u);
}

// Bytes 8, 12, 13 and 15 of a new entry are not written: they keep what the table area held at
// its place, which is the entry that moved on from there, or past the table's end what the
// file's last bytes and the record's table area left there.
TEST_F(ScoreTest, ANewEntryKeepsTheReservedBytesHeldAtItsPlace) {
  using Reserved = std::array<Byte, 4>;
  auto with = [](ScoreEntry e, Reserved r) {
    e.reserved8 = r[0];
    e.reserved12 = {r[1], r[2]};
    e.reserved15 = r[3];
    return e;
  };
  auto reserved = [](const ScoreEntry& e) { return Reserved{e.reserved8, e.reserved12[0], e.reserved12[1], e.reserved15}; };
  const ScoreEntry held = with(entry(3, 5, "old"), {0xAA, 0xAB, 0xAC, 0xAD});
  struct Row {
    const char* what;
    Byte level;         // of the new result
    std::size_t tail;   // bytes of a partial entry after the whole one, 0xEE each
    std::size_t place;  // where the new result lands
    Reserved expected;
  };
  const Row rows[] = {
      {"better: takes the place of the entry that moved on", 4, 0, 0, {0xAA, 0xAB, 0xAC, 0xAD}},
      {"worse: the record's table area past the table", 2, 0, 1, {0x18, 0x1C, 0x1D, 0x1F}},
      {"worse, after a partial entry: its bytes, then the area's", 2, 12, 1, {0xEE, 0x1C, 0x1D, 0x1F}},
  };
  for (const auto& row : rows) {
    auto file = bytes_of({held});
    file.resize(file.size() + row.tail, 0xEE);
    write_bytes(table_path(0), file);
    for (std::size_t i = 0; i < h.app.game.gs.score_buffer.size(); ++i) h.app.game.gs.score_buffer[i] = static_cast<Byte>(i);
    record(row.level, 1, "new");
    auto t = table(0);
    ASSERT_EQ(t.size(), 2u) << row.what;
    EXPECT_EQ(name_of(t[row.place]), "new") << row.what;
    EXPECT_EQ(reserved(t[row.place]), row.expected) << row.what;
    EXPECT_EQ(t[1 - row.place], held) << row.what;  // the old entry whole, its bytes its own
  }
}

// A table as large as the game reads: a better result still gets in, and the table stays
// readable for the next one.
TEST_F(ScoreTest, AFullTableDropsItsWorstEntryAndStaysReadable) {
  ScoreTable full(storage::kMaxTableBytes / storage::kEntrySize, entry(1, 1, "low"));
  write_bytes(table_path(0), bytes_of(full));
  record(2, 5, "top");
  record(2, 4, "two");
  auto after = table(0);
  ASSERT_EQ(after.size(), full.size());
  EXPECT_EQ(name_of(after[0]), "top");
  EXPECT_EQ(name_of(after[1]), "two");
  EXPECT_EQ(after.back(), full.back());
}

TEST_F(ScoreTest, SomethingUnreadableUnderTheNameIsLeftAlone) {
  std::filesystem::create_directory(table_path(0));
  std::filesystem::path inside = table_path(0) / "keep";
  write_bytes(inside, {1, 2, 3});
  EXPECT_NE(record_failing(6, 1, "z").find("score0.dat -- CAN'T OPEN FILE"), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_directory(table_path(0)));
  EXPECT_EQ(read_bytes(inside), (std::vector<unsigned char>{1, 2, 3}));
  EXPECT_EQ(names_in(h.app.files.dir), (std::set<std::string>{"score0.dat", ".score0.dat.lock"}));
}

TEST_F(ViewerTest, LeftAndRightPageThroughTheFourClassesAndStopAtTheEnds) {
  write_bytes(table_path(0), bytes_of({entry(1, 1, "zero")}));
  write_bytes(table_path(2), bytes_of({entry(1, 1, "two")}));
  std::vector<std::string> pages;
  auto look = [&] {
    pages.push_back(h.text(11, 11, 5) == "SORRY" ? "sorry"
                                                 : h.text(0, 50, 12) + "|" + h.text(4, 14, 4));
  };
  namespace key = console::key;
  h.app.game.gs.difficulty = 1;
  h.keys.then(look)
      .ext(key::left).then(look)
      .ext(key::left).then(look)    // stays on class 0
      .ext(key::right).then(look)
      .ext(key::right).then(look)
      .ext(key::right).then(look)
      .ext(key::right).then(look)   // stays on class 3
      .ext(key::up).esc().key('x').ext(key::left).then(look)  // Esc waits for Left or Right
      .ext(key::f5).enter().ext(key::right).then(look)        // so does Enter after F5
      .enter();
  pages::show_scores(h.app);
  EXPECT_EQ(pages, (std::vector<std::string>{"sorry", "NORMAL      |zero", "NORMAL      |zero", "sorry",
                                             "VERY  HARD  |two ", "sorry", "sorry",
                                             "VERY  HARD  |two ", "sorry"}));
  for (int r = 0; r < 25; ++r) ASSERT_EQ(h.text(r, 0, 80), std::string(80, ' ')) << r;
}

TEST_F(ViewerTest, TheWheelPagesAsLeftAndRightDoAndClicksDoNothing) {
  write_bytes(table_path(0), bytes_of({entry(1, 1, "zero")}));
  write_bytes(table_path(3), bytes_of({entry(1, 1, "tri")}));
  std::vector<std::string> pages;
  auto look = [&] { pages.push_back(h.text(11, 11, 5) == "SORRY" ? "sorry" : h.text(4, 14, 4)); };
  h.app.game.gs.difficulty = 1;
  h.keys.then(look)
      .wheel_up().then(look)
      .wheel_up().then(look)  // stays on class 0
      .click(22, 11).click(4, 14).then(look)
      .wheel_down().wheel_down().wheel_down().then(look)
      .wheel_down().then(look)  // stays on class 3
      .enter();
  pages::show_scores(h.app);
  EXPECT_EQ(pages, (std::vector<std::string>{"sorry", "zero", "zero", "zero", "tri ", "tri "}));
  EXPECT_TRUE(h.keys.waits.empty());
}

TEST_F(ViewerTest, PagingForLongLeavesNoFileOpen) {
  write_bytes(table_path(0), bytes_of({entry(1, 1, "zero")}));
  auto open_files = [] {
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator{});
  };
  auto before = open_files();
  for (int i = 0; i < 500; ++i) h.keys.ext(console::key::right).ext(console::key::left);
  h.keys.esc();
  pages::show_scores(h.app);
  EXPECT_EQ(open_files(), before);
  EXPECT_EQ(names_in(h.app.files.dir), std::set<std::string>{"score0.dat"});  // a reader takes no lock
}

TEST(ScoreTableParts, InsertionIndexAndParsing) {
  ScoreTable t = {entry(5, 4, "a"), entry(3, 12, "b"), entry(3, 10, "c")};
  EXPECT_EQ(storage::insertion_index(t, 6, 0), 0u);
  EXPECT_EQ(storage::insertion_index(t, 5, 4), 1u);
  EXPECT_EQ(storage::insertion_index(t, 3, 11), 2u);
  EXPECT_EQ(storage::insertion_index(t, 3, 10), 3u);
  EXPECT_EQ(storage::insertion_index(t, 1, 255), 3u);
  EXPECT_EQ(storage::insertion_index({}, 1, 1), 0u);
  EXPECT_EQ(storage::parse_table(std::vector<Byte>(15)).size(), 0u);
  EXPECT_EQ(storage::parse_table(std::vector<Byte>(33)).size(), 2u);
}

}  // namespace

namespace {

// What a view shows of an entry.
struct Shown {
  std::string name;
  int found, level;
  std::string time;  // h:mm:ss
  bool operator==(const Shown&) const = default;
};

// One entry, the best of its table, as the page, --scores and the reading mode show it: the
// same name, found, time and level. It has hours, and a name of all seven bytes with no "$",
// as only a file made elsewhere holds; the page's column is six cells wide, as the names the
// game takes are, so the page shows the name's first six.
TEST_F(ViewerTest, AnEntryIsTheSameOnThePageInTheListingAndInWords) {
  ScoreEntry best = entry(3, 12, "", 2, 5, 7);
  std::memcpy(best.player_name.data(), "ABCDEFG", 7);
  write_bytes(table_path(2), bytes_of({best, entry(1, 1, "z")}));
  const Shown expected{"ABCDEFG", 12, 3, "2:05:07"};

  sumgrid::Moment at_page;
  h.app.game.gs.difficulty = 2;
  h.keys.then([&] {
    at_page = run::moment_of(h.app);
    throw std::runtime_error("page drawn");
  });
  EXPECT_THROW(pages::show_scores(h.app), std::runtime_error);
  ASSERT_EQ(h.text(4, 47, 2), "\xB7.");  // the hours' mark
  const Shown page{h.text(4, 14, 6), std::stoi(h.text(4, 40, 3)), std::stoi(h.text(4, 65, 2)),
                   h.text(4, 46, 1) + ":" + h.text(4, 50, 2) + ":" + h.text(4, 53, 2)};
  EXPECT_EQ(page, (Shown{expected.name.substr(0, 6), expected.found, expected.level, expected.time}));

  const std::string report = storage::score_report(h.app.files.dir).text;
  const auto from = report.find("VERY HARD\n");
  ASSERT_NE(from, std::string::npos) << report;
  char name[16] = {}, time[16] = {};
  Shown listed{};
  ASSERT_EQ(std::sscanf(report.c_str() + report.find("    1  ", from), " 1 %15s %d %15s %d", name, &listed.found,
                        time, &listed.level),
            4)
      << report;
  listed.name = name;
  listed.time = time;
  EXPECT_EQ(listed, expected);

  const std::string said = pages::table_page_view().reading_line({}, at_page, h.app);
  ASSERT_EQ(said.rfind("VERY HARD table: 1 of 2, ", 0), 0u) << said;
  Shown spoken{};
  ASSERT_EQ(std::sscanf(said.c_str(), "VERY HARD table: 1 of 2, %15[^,], found %d, %15[^,], level %d", name,
                        &spoken.found, time, &spoken.level),
            4)
      << said;
  spoken.name = name;
  spoken.time = time;
  EXPECT_EQ(spoken, expected);
}

}  // namespace
