// Recording a run through the game's seams and replaying it: the same screens, the same end.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "console/testing/scripted_clock.h"
#include "console/testing/scripted_keys.h"
#include "pages/pages.h"
#include "storage/save_file.h"
#include "storage/score_table.h"
#include "replay/recorder.h"
#include "replay/replayer.h"
#include "run/driver.h"
#include "support/file_test_support.h"
#include "support/harness.h"
#include "support/recorded_run.h"

namespace {

using console::Byte;
using replay::Event;
using replay::Recording;
using sumgrid::Step;
namespace key = console::key;

using testing_support::RecordedRun;
using testing_support::slurp;

// A short game: a hit, a click, a board given up for a fresh one, F4 that the purse cannot pay
// for, the result under a name, the table.
void script_a_game(console::ScriptedKeys& keys, console::ScriptedClock& clock) {
  keys.enter();  // BEGIN: with the hundredths at 37 the board is 3 2 / 5 1
  keys.ext(key::right).enter().type("3").enter();
  keys.then([&] { clock.advance_seconds(1); });
  keys.click(6, 9);
  keys.esc().type("y");
  keys.then([&] { clock.advance_hundredths(13); });
  keys.ext(key::right).ext(key::f4);
  keys.type("abc").enter().esc();
  keys.esc();  // the main menu ends the program
}

replay::ReplayEnd replay_it(const Recording& rec) {
  console::Screen screen;
  return replay::run_replay(rec, screen);
}

TEST(Recording, AGameReplaysToTheSameScreensAndEnd) {
  RecordedRun run;
  script_a_game(run.keys, run.clock);
  ASSERT_EQ(run.play(), Step::quit);
  EXPECT_EQ(run.seams.failure(), std::nullopt);
  Recording rec = run.recording();
  EXPECT_EQ(rec.end, replay::end_state(run.app));
  EXPECT_EQ(rec.header.program, "test");

  // Everything the game took is there, in its order.
  int keys = 0, idles = 0, mice = 0, reads = 0, writes = 0;
  for (const Event& e : rec.events) {
    keys += e.kind == Event::Kind::key;
    idles += e.kind == Event::Kind::idle;
    mice += e.kind == Event::Kind::mouse;
    reads += e.kind == Event::Kind::file;
    writes += e.kind == Event::Kind::wrote;
  }
  EXPECT_EQ(keys, 18);
  EXPECT_EQ(idles, 2);
  EXPECT_EQ(mice, 1);
  EXPECT_EQ(reads, 2);  // the table before the result goes in, and for the viewer
  EXPECT_EQ(writes, 1);

  console::Screen screen;
  auto out = replay::run_replay(rec, screen);
  EXPECT_TRUE(out.same) << out.difference;
  EXPECT_EQ(replay::screen_checksum(screen), rec.end.screen);
  // The run's own table is as it was: a replay writes nothing there.
  EXPECT_EQ(storage::parse_table(testing_support::read_bytes(run.data / "score0.dat")).size(), 1u);
}

TEST(Recording, TheFilesComeFromTheRecordingNotTheDirectory) {
  RecordedRun run;
  testing_support::write_bytes(run.data / "score0.dat",
                               storage::table_bytes({files_test::entry(4, 20, "old")}));
  // BEST RESUL shows the table that is there, then the program ends.
  run.keys.ext(key::down).ext(key::down).ext(key::down).enter().esc().esc();
  ASSERT_EQ(run.play(), Step::quit);
  Recording rec = run.recording();
  std::filesystem::remove(run.data / "score0.dat");  // gone: the replay cannot have it from here
  EXPECT_TRUE(replay_it(rec).same);

  // And what the recording says the file held is what the game shows.
  for (Event& e : rec.events)
    if (e.kind == Event::Kind::file) e.bytes[1] = 'O';
  auto out = replay_it(rec);
  EXPECT_FALSE(out.same);
  EXPECT_NE(out.difference.find("the screen before it differs"), std::string::npos) << out.difference;
}

// The main menu's line on kept games is recorded where it showed, and nowhere else: a run
// without one records as before.
TEST(Recording, TheKeptGamesLineComesFromTheRecording) {
  for (bool waits : {false, true}) {
    SCOPED_TRACE(waits);
    RecordedRun run;
    std::ofstream(run.data / "abc.sav") << "x";  // not a first start, whose note is a line too
    if (waits) {
      ASSERT_TRUE(pages::keep_game(run.app, files_test::loadable_kept_game()));
    }
    run.keys.ext(key::down).esc();
    ASSERT_EQ(run.play(), Step::quit);
    Recording rec = run.recording();
    int lines = 0;
    for (const Event& e : rec.events) lines += e.kind == Event::Kind::waiting;
    EXPECT_EQ(lines != 0, waits) << lines << " lines";
    for (const auto& f : std::filesystem::directory_iterator(run.data)) std::filesystem::remove(f.path());
    EXPECT_TRUE(replay_it(rec).same) << "the line is the recording's, not the directory's";
  }
}

// The comfort mode's list of saved games is the recording's: a replay shows it without the
// files, and loads the game chosen from it.
TEST(Recording, TheSavedGamesListComesFromTheRecording) {
  RecordedRun run;
  run.app.comfort = true;
  run.keys.enter().ext(key::right).ext(key::f2).type("ab").enter();  // BEGIN, then a save
  run.keys.esc().type("n").type("x").enter().esc();                  // the end of that game
  run.keys.then([&] {  // as many saved games as the list shows: a long line of the recording
    for (int k = 0; k < 16; ++k)
      std::filesystem::copy_file(run.data / "ab.sav", run.data / ("b" + std::to_string(10 + k) + ".sav"));
  });
  run.keys.ext(key::down).ext(key::down).enter().enter();            // LOAD GAME: the list, Enter
  run.keys.esc().type("n").type("y").enter().esc().esc();
  ASSERT_EQ(run.play(std::nullopt), Step::quit);
  std::string text = slurp(run.file);
  // The header the run had, as TerminalRun writes it.
  text.insert(text.find("terminal"), "comfort\n");
  auto parsed = replay::parse_recording(text);
  ASSERT_EQ(parsed.problem, "");
  Recording rec = *parsed.recording;
  int listed = 0;
  for (const Event& e : rec.events) listed += e.kind == Event::Kind::waiting && e.name.starts_with("ab\t");
  EXPECT_EQ(listed, 1);
  for (const auto& f : std::filesystem::directory_iterator(run.data)) std::filesystem::remove(f.path());
  EXPECT_TRUE(replay_it(rec).same) << "the list is the recording's, not the directory's";
}

TEST(Recording, OneKeyChangedIsADifferenceThatSaysWhere) {
  RecordedRun run;
  script_a_game(run.keys, run.clock);
  run.play();
  const Recording rec = run.recording();
  // The first guess, 3, becomes 4: a different purse, a different screen.
  Recording changed = rec;
  int line = 0;
  for (Event& e : changed.events) {
    if (e.kind == Event::Kind::key && std::get<console::Byte>(e.input) == '3') {
      e.input = console::Byte{'4'};
      line = e.line;
      break;
    }
  }
  ASSERT_NE(line, 0);
  auto out = replay_it(changed);
  EXPECT_FALSE(out.same);
  EXPECT_NE(out.difference.find("(line " + std::to_string(line + 1) + ")"), std::string::npos) << out.difference;

  // A different end, a recording that stops early, and one that goes on past the game's end.
  Recording other_end = rec;
  other_end.end.purse += 1;
  EXPECT_NE(replay_it(other_end).difference.find("the end differs: recorded purse"), std::string::npos);
  Recording shorter = rec;
  shorter.events.pop_back();
  EXPECT_NE(replay_it(shorter).difference.find("the recording has ended, but the game asks for"),
            std::string::npos);
  Recording longer = rec;
  longer.events.push_back(rec.events.back());
  EXPECT_NE(replay_it(longer).difference.find("the game has ended here"), std::string::npos);
}

TEST(Recording, ACutOrDamagedFileIsRefusedWhole) {
  RecordedRun run;
  script_a_game(run.keys, run.clock);
  run.play();
  const std::string text = slurp(run.file);
  // Every cut, at a line's end or inside one, leaves no recording to replay.
  for (std::size_t n = 0; n < text.size(); ++n) {
    auto parsed = replay::parse_recording(std::string_view(text).substr(0, n));
    ASSERT_FALSE(parsed.recording) << n;
    ASSERT_FALSE(parsed.problem.empty()) << n;
  }
  struct Row {
    std::string from, to, problem;
  };
  const Row rows[] = {
      {"sumgrid-recording 1", "sumgrid-recording 7", "a recording of format version 7; this program reads version 1"},
      {"sumgrid-recording 1", "sumgrid-recordings 1", "not a sumgrid recording"},
      {"\nkey ", "\nkex ", "not an event that can be read"},
      {"\nend purse", "\nend purze", "not an end line that can be read"},
      {"\nclock 10:00:00.37", "\nclock 10:00:00.3x", "not an event that can be read"},
      {"\nclock 10:00:00.37", "\nclock 25:00:00.37", "not an event that can be read"},
      {"\nfile score0.dat ", "\nfile score0.dat 9 ", "not an event that can be read"},
  };
  for (const auto& row : rows) {
    std::string damaged = text;
    auto at = damaged.find(row.from);
    ASSERT_NE(at, std::string::npos) << row.from;
    damaged.replace(at, row.from.size(), row.to);
    auto parsed = replay::parse_recording(damaged);
    EXPECT_FALSE(parsed.recording) << row.to;
    EXPECT_NE(parsed.problem.find(row.problem), std::string::npos) << parsed.problem;
  }
  EXPECT_FALSE(replay::parse_recording(text + "key 1 0d 00000000\n").recording);  // past the end line
}

TEST(Recording, RandomDamageNeverCrashesAReplay) {
  RecordedRun run;
  script_a_game(run.keys, run.clock);
  run.play();
  const std::string text = slurp(run.file);
  std::mt19937 random(13);
  int replayed = 0;
  for (int k = 0; k < 300; ++k) {
    std::string damaged = text;
    damaged[random() % damaged.size()] = "0123456789abcdef *:.\nx"[random() % 22];
    auto parsed = replay::parse_recording(damaged);
    if (!parsed.recording) continue;
    ++replayed;
    replay_it(*parsed.recording);  // the same or not, but an answer
  }
  EXPECT_GT(replayed, 10);
}

TEST(Recording, EveryEventSurvivesItsLine) {
  std::vector<Event> events(8);
  events[0].kind = Event::Kind::key;
  events[0].input = console::Byte{0x1B};
  events[0].ms = 123456;
  events[0].screen = 0xDEADBEEF;
  events[1].kind = Event::Kind::mouse;
  events[1].input = console::Mouse{console::Mouse::Kind::wheel_down, 24, 79};
  events[2].kind = Event::Kind::idle;
  events[3].kind = Event::Kind::quit;
  events[3].signal = SIGHUP;
  events[4].kind = Event::Kind::clock;
  events[4].time = {23, 59, 59, 99};
  events[4].repeat = replay::kMaxClockRepeat;  // the most a line holds
  events[5].kind = Event::Kind::file;
  events[5].name = "seeds/a%20b/a b\xD0\xB6.sav";  // spaces, "%" and UTF-8 in a name
  events[5].bytes = {0, 0x24, 0xFF};
  events[6].kind = Event::Kind::wrote;
  events[6].name = "score3.dat";
  events[6].size = 48;
  events[6].crc = 7;
  events[7].kind = Event::Kind::waiting;
  events[7].name = "2 KEPT GAMES WAIT: sumgrid --dir caf\xC3\xA9 --resume";
  std::string text = replay::header_text(replay::Header{1, "0.1.0", run::RunSeed{"a b $", false}, 132, 43});
  for (const Event& e : events) text += replay::event_line(e);
  Event empty;
  empty.kind = Event::Kind::file;
  empty.name = "x";
  text += replay::event_line(empty);  // an empty file
  empty.state = Event::FileState::unreadable;
  text += replay::event_line(empty);
  const replay::EndState end{255, 3, 2, 7, 9, 0x12345678};
  text += replay::end_line(end);

  auto parsed = replay::parse_recording(text);
  ASSERT_TRUE(parsed.recording) << parsed.problem;
  const Recording& r = *parsed.recording;
  EXPECT_EQ(r.header.seed, (run::RunSeed{"a b $", false}));
  EXPECT_EQ(r.header.term_cols, 132);
  EXPECT_EQ(r.end, end);
  ASSERT_EQ(r.events.size(), 10u);
  for (std::size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(replay::event_line(r.events[i]), replay::event_line(events[i])) << i;
    EXPECT_EQ(r.events[i].line, static_cast<int>(i) + 5);
  }
  EXPECT_EQ(r.events[5].name, events[5].name);
  EXPECT_EQ(r.events[5].bytes, events[5].bytes);
  EXPECT_EQ(r.events[7].name, events[7].name);
  EXPECT_TRUE(r.events[8].bytes.empty());
  EXPECT_EQ(r.events[8].state, Event::FileState::content);
  EXPECT_EQ(r.events[9].state, Event::FileState::unreadable);
}

TEST(Recording, ASeededGameReplaysFromItsHeadersSeed) {
  RecordedRun run;
  run.keys.enter().ext(key::right).ext(key::f1).esc().type("n").esc().esc().esc();
  run.play(run::RunSeed{"zebra", false});
  Recording rec = run.recording();
  EXPECT_EQ(rec.header.seed, (run::RunSeed{"zebra", false}));
  EXPECT_TRUE(replay_it(rec).same);
  rec.header.seed->text = "zebrA";
  EXPECT_FALSE(replay_it(rec).same);
}

// A run of --resume holds the kept file it went on from, and its replay starts from that game,
// the kept run's seed with it.
TEST(Recording, AResumedRunReplaysFromTheKeptGameItHolds) {
  RecordedRun before;
  before.signal = SIGHUP;
  before.keys.enter().ext(key::right).then([] { throw console::QuitRequested(); });
  before.play(run::RunSeed{"zebra", false});
  auto take = storage::take_kept_game(before.data);
  ASSERT_TRUE(take.taken);

  RecordedRun run;
  run.keys.ext(key::right).enter().type("4").enter().esc().type("n").type("abc").enter().esc().esc();
  run.play(std::nullopt, &*take.taken);
  Recording rec = run.recording();
  ASSERT_TRUE(rec.header.resumed);
  EXPECT_EQ(rec.header.resumed->name, take.taken->kept_as.filename().string());
  EXPECT_EQ(rec.header.resumed->bytes, take.taken->image);
  EXPECT_EQ(rec.header.seed, std::nullopt);  // the seed is the kept game's
  const auto out = replay_it(rec);
  EXPECT_TRUE(out.same) << out.difference;

  Recording from_menu = rec;
  from_menu.header.resumed.reset();
  EXPECT_FALSE(replay_it(from_menu).same);
  // Another seed in the kept run: other boards, so other screens.
  Recording other_seed = rec;
  auto& bytes = other_seed.header.resumed->bytes;
  const auto seed_at = storage::kOldKeptSize + 31;
  ASSERT_EQ(bytes.at(seed_at), 'z');
  bytes[seed_at] = 'Z';
  EXPECT_FALSE(replay_it(other_seed).same);

  // One resume line only: a second one is refused at its line.
  std::string text = slurp(run.file);
  const auto line = text.find("\nresume ") + 1;
  const auto resume_line = text.substr(line, text.find('\n', line) + 1 - line);
  text.insert(line, resume_line);
  EXPECT_EQ(replay::parse_recording(text).problem, "line 5: not a kept game's file that can be read");
}

TEST(Recording, AQuitRequestEndsTheRecordingAndItsReplayAlike) {
  for (int signal : {SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(signal);
    RecordedRun run;
    run.signal = signal;
    run.keys.enter().ext(key::right).then([] { throw console::QuitRequested(); });
    run.play();
    Recording rec = run.recording();
    ASSERT_FALSE(rec.events.empty());
    // The game kept for --resume, or not, and the replay does as the run did.
    const bool kept = rec.events.back().kind == Event::Kind::wrote;
    EXPECT_EQ(kept, signal != SIGQUIT);
    EXPECT_TRUE(replay_it(rec).same);
    // The kept game is checked like any file the game writes, though its name differs.
    if (kept) {
      Recording other = rec;
      other.events.back().crc ^= 1;
      auto out = replay_it(other);
      EXPECT_FALSE(out.same);
      EXPECT_NE(out.difference.find("the game writes resume-"), std::string::npos) << out.difference;
    }
  }
}

TEST(Recording, AFullDiskStopsTheRecordingAndNotTheGame) {
  RecordedRun run;
  script_a_game(run.keys, run.clock);
  {
    files_test::FileSizeLimit limit(300);
    EXPECT_EQ(run.play(), Step::quit);  // the game went on to its end
  }
  ASSERT_TRUE(run.seams.failure());
  EXPECT_NE(run.seams.failure()->find("stopped part-way: File too large"), std::string::npos);
  EXPECT_LE(std::filesystem::file_size(run.file), 300u);
  EXPECT_EQ(replay::verify_file(run.file).status, 2);
}

// A quit that comes while --verify replays, after the whole file was checked, ends it there.
int quit_calls = 0, quit_after = 0;
bool quit_later() { return ++quit_calls > quit_after; }

TEST(Recording, AQuitDuringTheReplayOfVerifyEndsIt) {
  RecordedRun run;
  script_a_game(run.keys, run.clock);
  run.play();
  quit_calls = 0;
  quit_after = 1 << 30;
  { const replay::RecordingFile checked(run.file, quit_later); }  // what the check alone asks
  quit_after = quit_calls;
  quit_calls = 0;
  const auto v = replay::verify_file(run.file, quit_later);
  EXPECT_EQ(v.status, 1);
  EXPECT_NE(v.message.find("interrupted"), std::string::npos) << v.message;
}

TEST(Recording, WhatVerifySaysAndItsStatus) {
  RecordedRun run;
  script_a_game(run.keys, run.clock);
  run.play();
  auto good = replay::verify_file(run.file);
  EXPECT_EQ(good.status, 0) << good.message;
  EXPECT_NE(good.message.find("replayed as recorded"), std::string::npos);

  std::string text = slurp(run.file);
  std::size_t at = 0;
  for (at = text.find("\nkey "); at != std::string::npos; at = text.find("\nkey ", at + 1))
    if (text.substr(text.find(' ', at + 5), 4) == " 33 ") break;  // the key "3"
  ASSERT_NE(at, std::string::npos);
  text[text.find(' ', at + 5) + 2] = '4';
  const auto changed = run.dir.path() / "changed.rec";
  std::ofstream(changed, std::ios::binary) << text;
  auto bad = replay::verify_file(changed);
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.message.rfind("sumgrid: " + changed.string() + ": a key (line ", 0), 0u) << bad.message;

  EXPECT_EQ(replay::verify_file(run.dir.path() / "none.rec").status, 2);
  EXPECT_EQ(replay::verify_file(run.dir.path()).status, 2);  // a directory
  EXPECT_EQ(replay::Recorder::create(run.dir.path() / "no" / "such.rec"), nullptr);
}

// A file the game reads, however large, leaves a recording that --verify reads back: a saved
// game far past its size, which the game refuses and the recording keeps only as far as that
// shows, and a table of 40,000 results, which the game shows and the recording keeps whole.
TEST(Recording, ALargeFileTheGameReadsStillVerifies) {
  struct Row {
    const char* name;
    std::vector<Byte> bytes;
    std::function<void(console::ScriptedKeys&)> keys;
    std::size_t kept;  // what the recording holds of it
  };
  const Row rows[] = {
      {"abc.sav", std::vector<Byte>(600 * 1024, 0x41),
       [](console::ScriptedKeys& k) { k.ext(key::down).ext(key::down).enter().type("abc").enter().esc().esc(); },
       storage::kSaveSize + 1},
      {"score0.dat", storage::table_bytes(storage::ScoreTable(40000, files_test::entry(4, 20, "old"))),
       [](console::ScriptedKeys& k) { k.ext(key::down).ext(key::down).ext(key::down).enter().esc().esc(); },
       40000 * storage::kEntrySize},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RecordedRun run;
    testing_support::write_bytes(run.data / row.name, row.bytes);
    row.keys(run.keys);
    ASSERT_EQ(run.play(), Step::quit);
    EXPECT_EQ(run.seams.failure(), std::nullopt);
    for (const Event& e : run.recording().events) {
      if (e.kind == Event::Kind::file) {
        EXPECT_EQ(e.bytes.size(), row.kept);
      }
    }
    auto verdict = replay::verify_file(run.file);
    EXPECT_EQ(verdict.status, 0) << verdict.message;
  }
}

// A run that cannot start (no terminal) after the recording was opened.
TEST(Recording, ARunThatNeverStartsLeavesTheNameAsItWas) {
  testing_support::TempDir dir;
  const auto older = dir.path() / "older.rec", fresh = dir.path() / "fresh.rec";
  std::ofstream(older, std::ios::binary) << "the recording of another day\n";
  replay::Recorder::create(older).reset();
  replay::Recorder::create(fresh).reset();
  EXPECT_EQ(slurp(older), "the recording of another day\n");
  EXPECT_FALSE(std::filesystem::exists(fresh));

  // Started, it is the new run's alone, however long the old one was.
  auto rec = replay::Recorder::create(older);
  rec->start(replay::Header{replay::kFormatVersion, "test", std::nullopt, 80, 25});
  rec.reset();
  const std::string text = slurp(older);
  EXPECT_EQ(text.find("another day"), std::string::npos) << text;
  EXPECT_EQ(text.rfind("sumgrid-recording ", 0), 0u) << text;
}

}  // namespace

namespace {

// The terminal of a replay: it waits as long as it is asked to, and has a key ready from a
// moment on.
struct Control : console::KeySource {
  struct Press {
    std::chrono::milliseconds at;
    console::Byte key;
  };
  std::deque<Press> presses;
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  std::vector<int> waits;
  int asked_after_last_press = 0;
  bool quit = false;

  std::optional<console::Input> poll_input(int wait_ms) override {
    if (quit) throw console::QuitRequested();
    waits.push_back(wait_ms);
    if (presses.empty()) ++asked_after_last_press;
    auto now = std::chrono::steady_clock::now();
    if (!presses.empty() && now - start >= presses.front().at) {
      auto k = presses.front().key;
      presses.pop_front();
      return console::Input{k};
    }
    auto until = now + std::chrono::milliseconds(wait_ms);
    if (!presses.empty()) until = std::min(until, start + presses.front().at);
    std::this_thread::sleep_until(until);
    return std::nullopt;
  }
  console::Input read_input() override {
    for (;;)
      if (auto in = poll_input(1000)) return *in;
  }
};

// A recording of keys at the given moments: BEGIN, then Right presses, then Esc, n, Esc, Esc.
Recording timed(std::initializer_list<int> ms) {
  RecordedRun run;
  run.keys.enter();
  for (std::size_t k = 2; k < ms.size(); ++k) run.keys.ext(key::right);
  run.keys.esc().type("n").esc().esc().esc();
  run.play();
  Recording rec = run.recording();
  auto at = ms.begin();
  std::uint64_t last = 0;
  for (Event& e : rec.events) {
    if (e.kind != Event::Kind::key) continue;
    // Every key is due at the moment given for it, the rest of the keys then at once.
    if (at != ms.end()) last = static_cast<std::uint64_t>(*at++);
    e.ms = last;
  }
  return rec;
}

double seconds_of(const std::function<void()>& f) {
  auto t = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

TEST(Replay, AtItsOwnPaceOrFaster) {
  const Recording rec = timed({0, 100, 200, 400});
  for (double speed : {1.0, 4.0, 0.0}) {
    SCOPED_TRACE(speed);
    Control control;
    console::Screen screen;
    replay::ReplayEnd out;
    double took = seconds_of([&] { out = replay::run_replay(rec, screen, replay::Pace{&control, speed}); });
    EXPECT_TRUE(out.same) << out.difference;
    if (speed == 0) {
      for (int w : control.waits) EXPECT_EQ(w, 0);
    } else {
      EXPECT_GE(took, 0.4 / speed * 0.95);
      // Not slower than its pace: the waits asked for, each rounded up to a whole millisecond,
      // add up to the recording's length. A key's moment waited for from the key before it
      // rather than from the start, or in the wrong unit, asks for more; a late machine asks for less.
      long asked = 0;
      for (int w : control.waits) asked += w;
      EXPECT_LE(asked, static_cast<long>(400 / speed) + static_cast<long>(control.waits.size()));
    }
    EXPECT_GE(control.waits.size(), rec.events.size() / 4);  // the screen shown before every key
  }
}

TEST(Replay, SpacePausesAndResumesEscEnds) {
  const Recording rec = timed({0, 100, 200, 300});
  {
    Control control;
    control.presses = {{std::chrono::milliseconds(50), ' '}, {std::chrono::milliseconds(350), ' '}};
    console::Screen screen;
    replay::ReplayEnd out;
    // The pause, 300 ms, is not taken off the recording's own 300.
    double took = seconds_of([&] { out = replay::run_replay(rec, screen, replay::Pace{&control, 1}); });
    EXPECT_TRUE(out.same) << out.difference;
    EXPECT_GE(took, 0.57);
  }
  {
    // Taken while the replay waits for the key at 200 ms, however late the machine runs it.
    // The replay ends then: the terminal is asked for nothing more, not even the rest of that wait.
    Control control;
    control.presses = {{std::chrono::milliseconds(150), console::key::esc}};
    console::Screen screen;
    const auto out = replay::run_replay(rec, screen, replay::Pace{&control, 1});
    EXPECT_TRUE(out.stopped);
    EXPECT_TRUE(control.presses.empty());
    EXPECT_EQ(control.asked_after_last_press, 0);
  }
}

// The comfort mode's pause says so on row 24 while it lasts, and only then.
TEST(Replay, APauseSaysSoInTheComfortMode) {
  const Recording rec = timed({0, 10, 20, 30});
  struct Watching : Control {
    const console::Screen* screen = nullptr;
    std::vector<std::string> seen;  // row 24 at each wait during a pause
    console::Input read_input() override {
      seen.push_back(screen->text(24, 0, 41));
      return Control::read_input();
    }
  };
  for (bool say : {false, true}) {
    SCOPED_TRACE(say);
    Watching control;
    control.presses = {{std::chrono::milliseconds(0), ' '}, {std::chrono::milliseconds(5), ' '}};
    console::Screen screen;
    control.screen = &screen;
    const auto out = replay::run_replay(rec, screen, replay::Pace{&control, 0, nullptr, say});
    EXPECT_TRUE(out.same) << out.difference;  // the note is gone before the next screen is checked
    ASSERT_FALSE(control.seen.empty());
    EXPECT_EQ(control.seen.front() == "REPLAY PAUSED: SPACE GOES ON, ESC ENDS IT", say) << control.seen.front();
  }
}

TEST(Replay, TheTerminalsOwnQuitIsNoQuitOfTheRecordedRun) {
  const Recording rec = timed({0, 10, 20, 30});
  Control control;
  control.quit = true;
  console::Screen screen;
  EXPECT_THROW(replay::run_replay(rec, screen, replay::Pace{&control, 1}), replay::Interrupted);
}

}  // namespace

namespace {

// The checksums old recordings hold: CRC-32 of zip, over the cells (character, attribute) row
// by row, then the cursor's row and column; also for a run split at any point.
TEST(Recording, ChecksumsAreTheCrc32OfZip) {
  const std::string check = "123456789";
  EXPECT_EQ(replay::crc32(std::span(reinterpret_cast<const console::Byte*>(check.data()), check.size())),
            0xCBF43926u);
  EXPECT_EQ(replay::crc32({}), 0u);

  console::Screen screen;
  std::vector<console::Byte> bytes;
  for (int r = 0; r < console::kRows; ++r)
    for (int c = 0; c < console::kCols; ++c) {
      screen.at(r, c) = console::Cell{static_cast<console::Byte>(r * 7 + c), static_cast<console::Attr>(c ^ r)};
      bytes.push_back(static_cast<console::Byte>(r * 7 + c));
      bytes.push_back(static_cast<console::Byte>(c ^ r));
    }
  screen.row = 3;
  screen.col = 77;
  bytes.push_back(3);
  bytes.push_back(77);
  const std::uint32_t whole = replay::crc32(bytes);
  EXPECT_EQ(replay::screen_checksum(screen), whole);
  const std::span<const console::Byte> all(bytes);
  for (std::size_t cut : {1u, 7u, 8u, 9u, 15u, 4001u})
    EXPECT_EQ(replay::crc32(all.subspan(cut), replay::crc32(all.first(cut))), whole) << cut;
}

}  // namespace

namespace {

// The replay reads the file again: a file damaged after it was checked is refused where the
// damage is, not replayed from whatever it holds.
TEST(Recording, AFileDamagedAfterItsCheckIsRefusedAtTheLine) {
  RecordedRun run;
  script_a_game(run.keys, run.clock);
  run.play();
  const replay::RecordingFile file(run.file);
  ASSERT_EQ(file.problem(), "");
  std::string text = slurp(run.file);
  const auto at = text.find("\nkey ", text.size() / 2);
  ASSERT_NE(at, std::string::npos);
  text[at + 1] = 'k';
  text[at + 2] = 'x';
  std::ofstream(run.file, std::ios::binary | std::ios::in) << text;  // the same file, written over
  console::Screen screen;
  const int line = static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n')) + 2;
  try {
    replay::run_replay(file, screen);
    ADD_FAILURE() << "replayed";
  } catch (const replay::Refused& e) {
    EXPECT_EQ(std::string(e.what()).rfind("line " + std::to_string(line) + ": ", 0), 0u) << e.what();
  }
}

}  // namespace
