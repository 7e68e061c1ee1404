// The host's side of a shared table: what it records of a recording sent to it, and why it
// refuses the rest, each with its status and line.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <csignal>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "host/html.h"
#include "host/receive.h"
#include "host/submit.h"
#include "storage/score_entry.h"
#include "storage/seed_tables.h"
#include "support/file_test_support.h"
#include "support/recorded_run.h"

namespace {

using host::Status;
using testing_support::RecordedRun;
using testing_support::slurp;
namespace key = console::key;

constexpr std::time_t kNow = 1798000000;  // 2026-12-23 07:46:40 UTC

// A game given up at once, its result under `name`, then the program ended.
std::string recorded_game(std::optional<run::RunSeed> seed, const std::string& name = "ann") {
  RecordedRun run;
  run.keys.enter();
  run.keys.then([&] { run.clock.advance_seconds(7); });
  run.keys.ext(key::right).esc().type("n");
  if (name.empty())
    run.keys.esc();  // no name: nothing recorded
  else
    run.keys.type(name).enter();
  run.keys.esc().esc();
  run.play(seed);
  return slurp(run.file);
}

// A game kept at its first board by a quit request, then played on with --resume to its result.
std::string resumed_game(const run::RunSeed& seed) {
  std::optional<storage::TakenGame> taken;
  {
    RecordedRun before;
    before.signal = SIGHUP;
    before.keys.enter().ext(key::right);
    before.keys.then([&] { throw console::QuitRequested(); });
    before.play(seed);
    taken = storage::take_kept_game(before.data).taken;
  }
  EXPECT_TRUE(taken);
  RecordedRun after;
  after.keys.esc().type("n").type("ann").enter().esc().esc();
  if (taken) after.play(std::nullopt, &*taken);  // the seed is the kept game's
  return slurp(after.file);
}

struct Host {
  testing_support::TempDir dir;
  host::Answer send(const std::string& text, const std::string& player = "ann", std::size_t limit = host::kMaxSubmissionBytes) {
    const auto file = dir.path() / "in.rec";
    testing_support::write_bytes(file, std::vector<unsigned char>(text.begin(), text.end()));
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    host::Request req{fd, dir.path() / "host", player, false, kNow, limit};
    std::filesystem::create_directories(req.dir);
    auto answer = host::receive(req);
    ::close(fd);
    return answer;
  }
};

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The last line that starts with `head`, changed by `edit`.
std::string with_line(std::string text, const std::string& head, const std::function<std::string(std::string)>& edit) {
  auto at = text.rfind("\n" + head);
  EXPECT_NE(at, std::string::npos) << head;
  if (at == std::string::npos) return text;
  auto end = text.find('\n', at + 1);
  text.replace(at + 1, end - at - 1, edit(text.substr(at + 1, end - at - 1)));
  return text;
}

TEST(Receive, AResultThatReplaysGoesIntoTheHostsTableWithItsRecording) {
  const run::RunSeed daily{run::utc_date(kNow), true};
  const std::string text = recorded_game(daily);
  Host h;
  auto answer = h.send(text);
  ASSERT_EQ(answer.status, Status::recorded) << answer.lines.at(0);
  EXPECT_EQ(answer.lines, (std::vector<std::string>{
                              "recorded: DAILY 2026-12-23, ann, level 1, found 0, 0:00:07 (timed by the player's machine)"}));
  const auto tables = h.dir.path() / "host" / "daily" / "2026-12-23";
  // The table holds exactly the entry the player's own table got: the same 16 bytes.
  const auto entry = testing_support::read_bytes(tables / "score0.dat");
  ASSERT_EQ(entry.size(), 16u);
  EXPECT_EQ(std::string(entry.begin() + 1, entry.begin() + 5), "ann$");
  EXPECT_EQ(entry[11], 7);   // seconds
  EXPECT_EQ(entry[14], 1);   // level
  EXPECT_EQ(slurp(tables / "results.txt"), "0 ann 1 0 0:00:07 sent score0-ann-L1-F0-0h00m07s.rec\n");
  EXPECT_EQ(slurp(tables / "score0-ann-L1-F0-0h00m07s.rec"), text);
}

// Each kind of hostile submission against a host that already holds the honest one.
TEST(Receive, HostileSubmissionsAreRefusedEachWithItsLineAndStatus) {
  const run::RunSeed daily{run::utc_date(kNow), true};
  const std::string honest = recorded_game(daily);
  struct Row {
    const char* what;
    std::string text;
    const char* player;
    Status status;
    const char* line;
  };
  const Row rows[] = {
      {"the same result twice", honest, "ann", Status::already,
       "refused: DAILY 2026-12-23, ann, level 1, found 0, 0:00:07 is in the table already"},
      {"another day", replaced(honest, "daily 2026-12-23", "daily 2026-12-21"), "ann", Status::no_result,
       "refused: the daily game of 2026-12-21, not of the host's day 2026-12-23 (UTC)"},
      {"an edited key", replaced(honest, " 61 ", " 62 "), "ann", Status::differs, "refused: a key (line "},
      {"an edited clock reading", with_line(honest, "clock", [](std::string l) { l[10] = l[10] == '5' ? '6' : '5'; return l; }), "ann",
       Status::differs, "refused: "},
      {"a result the replay does not reach", with_line(honest, "end", [](std::string l) {
         return replaced(l, "found 0", "found 9");
       }), "ann", Status::differs, "refused: the end differs: recorded purse"},
      {"cut short", honest.substr(0, honest.size() / 2), "ann", Status::unreadable, "refused: line "},
      {"a name that is not the key's", honest, "bob", Status::not_yours,
       "refused: a result under a name that is not the key's (bob)"},
      {"an unseeded game", recorded_game(std::nullopt), "ann", Status::no_result,
       "refused: an unseeded game: its boards came from the player's clock"},
      {"no result", recorded_game(daily, ""), "ann", Status::no_result,
       "refused: the replay puts no result into a table"},
      {"not a recording", "GET / HTTP/1.0\r\n\r\n", "ann", Status::unreadable, "refused: line 1"},
      // Its kept game could hold any board and purse the sender likes.
      {"a run that goes on from a kept game", resumed_game(daily), "ann", Status::no_result,
       "refused: it goes on from a kept game, which no replay here reached"},
  };
  Host h;
  ASSERT_EQ(h.send(honest).status, Status::recorded);
  const auto table = h.dir.path() / "host" / "daily" / "2026-12-23" / "score0.dat";
  for (const Row& r : rows) {
    auto answer = h.send(r.text, r.player);
    EXPECT_EQ(answer.status, r.status) << r.what;
    ASSERT_EQ(answer.lines.size(), 1u) << r.what;
    EXPECT_EQ(answer.lines[0].rfind(r.line, 0), 0u) << r.what << ": " << answer.lines[0];
  }
  EXPECT_EQ(testing_support::read_bytes(table).size(), 16u);
}

TEST(Receive, MoreThanTheLimitIsRefusedUnread) {
  Host h;
  const std::string big(4096, 'x');
  auto answer = h.send(big, "ann", 1000);
  EXPECT_EQ(answer.status, Status::unreadable);
  EXPECT_EQ(answer.lines.at(0).rfind("refused: more than", 0), 0u);
}

TEST(Receive, ASeededGameOfAnySeedAndTheDailyOfTheHostsDay) {
  replay::Header h;
  struct Row {
    std::optional<run::RunSeed> seed;
    std::time_t now;
    bool taken;
  };
  const Row rows[] = {
      {run::RunSeed{"zebra", false}, kNow, true},
      {run::RunSeed{"2026-12-23", true}, kNow, true},
      {run::RunSeed{"2026-12-22", true}, kNow, false},
      // Within the grace after midnight the day before still counts; past it, no longer.
      {run::RunSeed{"2026-12-23", true}, 1798070400 + host::kDayGrace - 1, true},
      {run::RunSeed{"2026-12-23", true}, 1798070400 + host::kDayGrace, false},
      {run::RunSeed{"2026-12-24", true}, kNow, false},
      {std::nullopt, kNow, false},
  };
  for (const Row& r : rows) {
    h.seed = r.seed;
    EXPECT_EQ(host::seed_problem(h, r.now).empty(), r.taken) << (r.seed ? r.seed->text : "unseeded") << " at " << r.now;
  }
}

TEST(Receive, TheKeysNameThePlayer) {
  for (const char* good : {"ann", "Ann-1", "a_b_c_", "X"}) EXPECT_TRUE(host::valid_player(good)) << good;
  for (const char* bad : {"", "annabel", "an n", "ann$", "../x", "\xd0\x90"}) EXPECT_FALSE(host::valid_player(bad)) << bad;
}

// A stream's stamps against the times its lines arrived: never ahead beyond the slack.
TEST(Receive, LiveStampsMayNotRunAheadOfTheirArrival) {
  const std::string head = "sumgrid-recording 1\nprogram t\ndaily 2026-12-23\nterminal 80x25\n";
  const std::string body =
      "key 100 0d 00000000\n"
      "clock 23:59:59.00\n"
      "key 2000 0d 00000000\n"
      "clock 00:00:01.00\n"
      "end purse 22 found 0 clock 0:00:00 screen 00000000\n";
  const std::string text = head + body;
  struct Row {
    const char* what;
    std::vector<std::uint64_t> ms;  // arrival of each line
    const char* problem;
  };
  const Row rows[] = {
      {"as played", {0, 0, 0, 0, 100, 100, 2000, 2000, 2000}, ""},
      {"within the slack", {0, 0, 0, 0, 0, 0, 1800, 1800, 1800}, ""},
      {"a key ahead", {0, 0, 0, 0, 0, 0, 1700, 2000, 2000}, "line 7: the key's time runs 300 ms ahead of its arrival"},
      // Past midnight the readings go on from 23:59:59 by two seconds.
      {"a reading ahead", {0, 0, 0, 0, 100, 100, 2000, 1500, 1500},
       "line 8: the clock reading runs 500 ms ahead of its arrival"},
      {"all at once", {0, 0, 0, 0, 0, 0, 0, 0, 0}, "line 7: the key's time runs 2000 ms ahead of its arrival"},
  };
  for (const Row& r : rows) EXPECT_EQ(host::live_problem(text, r.ms), r.problem) << r.what;
}

TEST(Receive, MarksReadBackAsWrittenAndOddLinesAreLeftOut) {
  const host::Mark a{0, "ann", 3, 12, 1, 5, 7, host::Timing::live, "score0-ann-L3-F12-1h05m07s.rec"};
  const host::Mark b{2, "bob", 1, 0, 0, 0, 9, host::Timing::sent, "b.rec"};
  const std::string odd[] = {
      "0 ann 3 12 1:05:07 live\n",                 // no recording
      "4 ann 3 12 1:05:07 live a.rec\n",           // no such class
      "0 ann 3 12 1:65:07 live a.rec\n",           // minutes past 59
      "0 ann 3 12 1:05:07 fast a.rec\n",           // neither live nor sent
      "0 ann 3 12 1:05:07 live ../a.rec\n",        // a path
      "0 annabel 3 12 1:05:07 live a.rec\n",       // no name a key is given
      "0 ann 0 12 1:05:07 live a.rec\n",           // level 0
  };
  std::string text = host::mark_line(a);
  for (const auto& o : odd) text += o;
  text += host::mark_line(b);
  EXPECT_EQ(host::parse_marks(text), (std::vector<host::Mark>{a, b}));
  EXPECT_EQ(host::parse_marks(text.substr(0, text.size() - 1)), (std::vector<host::Mark>{a, b}));  // no last line end
}

// Equal entries take the marks of equal results one each, in order.
TEST(Receive, EqualEntriesTakeTheirMarksInTurn) {
  storage::ScoreEntry e;
  e.found = 4;
  e.player_name = {'a', 'n', 'n', '$', 0, 0, 0};
  e.minutes = 2;
  e.level = 2;
  const std::vector<host::Mark> marks = {
      {0, "ann", 2, 4, 0, 2, 0, host::Timing::live, "1.rec"},
      {1, "ann", 2, 4, 0, 2, 0, host::Timing::sent, "2.rec"},
      {0, "ann", 2, 4, 0, 2, 0, host::Timing::sent, "3.rec"},
  };
  std::vector<bool> taken;
  EXPECT_EQ(host::mark_of(marks, taken, 0, e), &marks[0]);
  EXPECT_EQ(host::mark_of(marks, taken, 0, e), &marks[2]);
  EXPECT_EQ(host::mark_of(marks, taken, 0, e), nullptr);
  EXPECT_EQ(host::mark_of(marks, taken, 1, e), &marks[1]);
}

TEST(Receive, AStreamThatNeverEndsIsRefusedAfterItsPatience) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ASSERT_EQ(::write(fds[1], "sumgrid-recording 1\n", 20), 20);
  auto in = host::read_submission(fds[0], 1000, std::chrono::milliseconds(50));
  EXPECT_EQ(in.problem, "it took longer than 0 s to arrive");
  EXPECT_EQ(in.line_ms.size(), 1u);
  ::close(fds[0]);
  ::close(fds[1]);
}

}  // namespace

namespace {

// --scores of a host's folder: each entry with the mark of its result, equal entries in turn,
// an entry of no mark (a result of the account's own play) with none.
TEST(Receive, TheTablesSayWhichResultsWereTimedLive) {
  testing_support::TempDir dir;
  auto entry = [](const char* name, int found) {
    storage::ScoreEntry e;
    e.found = static_cast<game::Byte>(found);
    std::copy(name, name + std::strlen(name), e.player_name.begin());
    e.player_name[std::strlen(name)] = '$';
    e.minutes = 1;
    e.level = 1;
    return e;
  };
  const storage::ScoreTable table = {entry("ann", 9), entry("ann", 9), entry("me", 8), entry("bob", 7)};
  const auto bytes = storage::table_bytes(table);
  testing_support::write_bytes(dir.path() / "score0.dat", std::vector<unsigned char>(bytes.begin(), bytes.end()));
  const std::string marks = "0 bob 1 7 0:01:00 live b.rec\n0 ann 1 9 0:01:00 sent a1.rec\n0 ann 1 9 0:01:00 live a2.rec\n";
  testing_support::write_bytes(dir.path() / "results.txt", std::vector<unsigned char>(marks.begin(), marks.end()));
  const auto report = storage::score_report(dir.path(), host::marks_note(dir.path()));
  EXPECT_EQ(report.text.substr(0, report.text.find("\n\n")),
            "NORMAL\n"
            "Place  Name     Found       Time  Level  Timed\n"
            "    1  ann          9    0:01:00      1  sent\n"
            "    2  ann          9    0:01:00      1  live\n"
            "    3  me           8    0:01:00      1\n"
            "    4  bob          7    0:01:00      1  live");
  // A player's own folder has no marks: the tables as ever.
  EXPECT_FALSE(host::marks_note(dir.path() / "none"));
}

// A link under the name a page is first written to, and one in the page's own place: neither
// file they point at changes, and the pages are written all the same.
TEST(HtmlPages, APlantedLinkIsNotWrittenThrough) {
  testing_support::TempDir dir;
  const auto data = dir.path() / "data", out = dir.path() / "out", victim = dir.path() / "victim";
  std::filesystem::create_directories(data);
  std::filesystem::create_directories(out);
  testing_support::write_bytes(data / "score0.dat", storage::table_bytes({files_test::entry(4, 20, "ann")}));
  testing_support::write_bytes(victim, std::vector<game::Byte>{'k', 'e', 'p', 't'});
  const std::string pid = std::to_string(::getpid());
  for (const char* page : {"index.html", "style.css", "player.js"})
    std::filesystem::create_symlink(victim, out / ("." + std::string(page) + "." + pid + ".tmp"));
  std::filesystem::create_symlink(victim, out / "tables.html");

  const auto pages = host::write_pages(data, out);
  EXPECT_EQ(pages.status, 0) << pages.message;
  EXPECT_EQ(testing_support::read_bytes(victim), (std::vector<game::Byte>{'k', 'e', 'p', 't'}));
  EXPECT_FALSE(std::filesystem::is_symlink(out / "tables.html"));
  for (const char* page : {"index.html", "tables.html", "style.css", "player.js"})
    EXPECT_GT(std::filesystem::file_size(out / page), 0u) << page;
}

// The pages' replay folders planted as links to another folder: the replay pages are not
// written there, and the writer says some pages could not be written.
TEST(HtmlPages, APlantedReplayFolderIsNotWrittenInto) {
  const run::RunSeed daily{run::utc_date(kNow), true};
  Host h;
  ASSERT_EQ(h.send(recorded_game(daily)).status, Status::recorded);
  const auto out = h.dir.path() / "out", elsewhere = h.dir.path() / "elsewhere";
  for (const char* link : {"replay", "replay/daily-2026-12-23"}) {
    SCOPED_TRACE(link);
    std::filesystem::remove_all(out);
    std::filesystem::remove_all(elsewhere);
    std::filesystem::create_directories(out / "replay");
    std::filesystem::create_directories(elsewhere);
    std::filesystem::remove(out / link);
    std::filesystem::create_symlink(elsewhere, out / link);
    const auto pages = host::write_pages(h.dir.path() / "host", out);
    EXPECT_EQ(pages.status, 1) << pages.message;
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
  }
}

// Two seeds whose folders differ only where one is escaped ("a b" is a%20b) get a page each,
// each with its own table.
TEST(HtmlPages, EverySeedHasAPageOfItsOwn) {
  testing_support::TempDir dir;
  const auto data = dir.path() / "data", out = dir.path() / "out";
  const std::pair<const char*, const char*> seeds[] = {{"a b", "ann"}, {"a_20b", "bob"}};
  for (const auto& [seed, player] : seeds) {
    const auto tables = storage::seed_tables_dir(data, seed, false);
    std::filesystem::create_directories(tables);
    testing_support::write_bytes(tables / "score0.dat", storage::table_bytes({files_test::entry(4, 20, player)}));
  }
  ASSERT_EQ(host::write_pages(data, out).status, 0);
  std::vector<std::string> pages;
  for (const auto& f : std::filesystem::directory_iterator(out))
    if (f.path().filename().string().starts_with("seed-")) pages.push_back(f.path().filename().string());
  ASSERT_EQ(pages.size(), 2u);
  // Each page linked as a URL names it: its "%" as "%25".
  const std::string index = slurp(out / "index.html");
  EXPECT_NE(index.find("href=\"seed-a%2520b.html\""), std::string::npos) << index;
  for (const auto& page : pages) {
    const std::string text = slurp(out / page);
    EXPECT_NE(text.find("ann") == std::string::npos, text.find("bob") == std::string::npos) << page;
  }
}

}  // namespace

namespace {

// A host that cannot write its tables says so, and the sender keeps the recording to send again.
TEST(Receive, AHostThatCannotWriteItsTablesIsAskedAgainLater) {
  const run::RunSeed daily{run::utc_date(kNow), true};
  const std::string text = recorded_game(daily);
  Host h;
  std::filesystem::create_directories(h.dir.path() / "host");
  testing_support::write_bytes(h.dir.path() / "host" / "daily", {'x'});  // no folder can be made there
  const auto answer = h.send(text);
  EXPECT_EQ(answer.status, Status::host_fault);
  ASSERT_EQ(answer.lines.size(), 1u);
  EXPECT_EQ(answer.lines[0].rfind("not recorded: the host cannot use its tables in ", 0), 0u) << answer.lines[0];
  EXPECT_FALSE(host::settled(static_cast<int>(answer.status)));
  EXPECT_TRUE(host::settled(static_cast<int>(Status::already)));
  EXPECT_FALSE(host::settled(255));  // ssh itself: no connection
}

}  // namespace
