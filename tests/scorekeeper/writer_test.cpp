// record-score, the setgid writer of the machine-wide tables, run as the game runs it.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "storage/file_lock.h"
#include "storage/score_entry.h"
#include "support/shared_dir.h"
#include "support/file_test_support.h"

namespace {

using storage::WriterStatus;
using storage::ScoreEntry;
using storage::ScoreTable;
using files_test::entry;
using files_test::names_in;
using shared_test::request;
using shared_test::run_writer;
using testing_support::read_bytes;
using testing_support::write_bytes;
using Bytes = std::vector<unsigned char>;

// The writer's answer arrives as a process exit status, a plain int, and a scoped enum does not
// convert to one by itself.
constexpr int status_of(WriterStatus s) { return static_cast<int>(s); }

// The tables live one level below the temporary directory, so a test can remove the whole of dir,
// or put a file outside it, and still have everything cleaned up. tmp must stay declared before
// dir, whose initializer uses it.
struct RecorderTest : ::testing::Test {
  testing_support::TempDir tmp;
  std::filesystem::path dir = tmp.path() / "games";
  void SetUp() override { shared_test::make_shared_dir(dir); }
  std::filesystem::path table(int d) { return dir / storage::table_name(d); }
  ScoreTable entries(int d) { return storage::parse_table(read_bytes(table(d))); }
};

TEST_F(RecorderTest, AnEntryGoesToItsPlaceInTheTableOfItsClassAndNothingElseChanges) {
  // Levels 5 and 3 leave a gap for the new entry's level 4, so appending or prepending it would
  // fail the comparison below.
  write_bytes(table(2), storage::table_bytes({entry(5, 1, "top"), entry(3, 9, "low")}));
  auto before = names_in(dir);
  ScoreEntry e = entry(4, 7, "ann", 1, 2, 3);
  EXPECT_EQ(run_writer(dir, request(2, e)), 0);
  EXPECT_EQ(entries(2), (ScoreTable{entry(5, 1, "top"), e, entry(3, 9, "low")}));
  for (int d : {0, 1, 3}) EXPECT_TRUE(read_bytes(table(d)).empty()) << d;
  EXPECT_EQ(names_in(dir), before);  // no temporary file, nothing new
  struct stat st {};
  ASSERT_EQ(::stat(table(2).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0664u);  // readable by every player, still
  EXPECT_EQ(st.st_uid, ::getuid());

  // The next result goes in beside it: the spare the table traded places with is a table too.
  EXPECT_EQ(run_writer(dir, request(2, entry(9, 0, "best"))), 0);
  EXPECT_EQ(entries(2).size(), 4u);
  EXPECT_EQ(entries(2)[0], entry(9, 0, "best"));
}

// A table keeps the best 100: one more result pushes out the worst, one below them all is
// answered as such and changes nothing, and a longer table of an earlier version comes down.
TEST_F(RecorderTest, ATableKeepsTheBestHundredEntries) {
  // Level 5, found 200 down to 101: every entry differs, the worst one last.
  auto full = [](std::size_t n) {
    // Found counts down from 200 as the names count up: 100 entries end at 101 with p99, and 150
    // end at 51 with p149. A size above 200 would wrap the byte and break the descending order.
    ScoreTable t;
    for (std::size_t i = 0; i < n; ++i) t.push_back(entry(5, static_cast<unsigned char>(200 - i), "p" + std::to_string(i)));
    return t;
  };
  struct Row {
    const char* what;
    std::size_t entries;
    ScoreEntry e;
    WriterStatus status;
    std::size_t place;  // where the entry stands afterwards, when it went in
  };
  // An equal entry already in the table stays ahead of a new one. Found 200 down to 150 is 51
  // entries, places 0 to 50, so a new 150 lands at 51. A new 101 would come after p99, at place
  // 100, which is past the end. In the table of 150, a new 100 beats the last 49 entries but still
  // falls outside the first hundred.
  const Row rows[] = {
      {"better than the worst", 100, entry(5, 150, "new"), WriterStatus::recorded, 51},
      {"the best of all", 100, entry(9, 0, "new"), WriterStatus::recorded, 0},
      {"as good as the worst", 100, entry(5, 101, "new"), WriterStatus::below_table, 0},
      {"worse than all", 100, entry(1, 0, "new"), WriterStatus::below_table, 0},
      {"the 100th place of 99", 99, entry(1, 0, "new"), WriterStatus::recorded, 99},
      {"into a table of 150", 150, entry(5, 150, "new"), WriterStatus::recorded, 51},
      {"below 100 of 150", 150, entry(5, 100, "new"), WriterStatus::below_table, 0},
  };
  for (const auto& row : rows) {
    const auto before = storage::table_bytes(full(row.entries));
    write_bytes(table(1), before);
    EXPECT_EQ(run_writer(dir, request(1, row.e)), status_of(row.status)) << row.what;
    // The comparison is of bytes, so a refused entry must not trim the table of 150 either; it
    // comes down to 100 when an entry goes in.
    if (row.status == WriterStatus::below_table) {
      EXPECT_EQ(read_bytes(table(1)), before) << row.what;
      continue;
    }
    auto after = entries(1);
    ASSERT_EQ(after.size(), 100u) << row.what;
    EXPECT_EQ(after[row.place], row.e) << row.what;
    // An entry placed higher pushes out p99 and whatever followed it, which leaves p98, found 200
    // - 98 = 102, as the last. At place 99 the new entry is itself the last.
    EXPECT_EQ(after.back(), row.place == 99 ? row.e : entry(5, 102, "p98")) << row.what;
  }
}

TEST_F(RecorderTest, ARequestTheGameWouldNotMakeLeavesTheTableAsItWas) {
  // A request is one digit character for the class followed by the bytes of the entry, which is
  // why the offsets below are written as 1 plus a position in the entry.
  const Bytes good = request(0, entry(3, 4, "bob"));
  auto with = [&](std::size_t at, unsigned char b) {
    Bytes r = good;
    r[at] = b;
    return r;
  };
  // The array of 8 takes a literal of exactly seven characters and its closing NUL, and the copy
  // leaves that NUL out. memcpy is needed because a name here may hold NUL bytes in the middle,
  // where a string copy would stop.
  auto named = [&](const char (&field)[8]) {
    ScoreEntry e = entry(3, 4, "");
    std::memcpy(e.player_name.data(), field, 7);
    return request(0, e);
  };
  Bytes extra = good;
  extra.push_back(0);
  struct Row {
    const char* what;
    Bytes input;
  };
  // Length is checked in both directions: one byte missing, one too many, and a second whole
  // request are all refused, so the valid request at the front is not recorded on its own. In the
  // Esc row the literal is split so that the b is not taken as another hex digit.
  const Row rows[] = {
      {"nothing", {}},
      {"a short entry", Bytes(good.begin(), good.end() - 1)},
      {"a byte more", extra},
      {"two requests", [&] { Bytes two = good; two.insert(two.end(), good.begin(), good.end()); return two; }()},
      {"a class of 4", with(0, '4')},
      {"a class as a byte, not a digit", with(0, 0)},
      {"level 0", with(1 + 14, 0)},
      {"level 10", with(1 + 14, 10)},
      {"60 minutes", with(1 + 10, 60)},
      {"60 seconds", with(1 + 11, 60)},
      {"no \"$\" in the name", named("abcdefg")},
      {"Esc in the name", named("a\x1b" "b$\0\0\0")},
      {"a line feed in the name", named("\nab$\0\0\0")},
      {"Del in the name", named("ab\x7f$\0\0\0")},
  };
  // The table starts with one entry, so a table emptied or rewritten by a refused request would
  // show as well as one that grew.
  write_bytes(table(0), storage::table_bytes({entry(5, 5, "old")}));
  const Bytes before = read_bytes(table(0));
  const auto names = names_in(dir);
  for (const auto& row : rows) {
    EXPECT_EQ(run_writer(dir, row.input), status_of(WriterStatus::refused)) << row.what;
    EXPECT_EQ(read_bytes(table(0)), before) << row.what;
  }
  EXPECT_EQ(names_in(dir), names);

  // What the game does make: a name with positions skipped, and bytes after the "$" that
  // the prompt left there.
  EXPECT_EQ(run_writer(dir, named("a\0b$\x01\xff$")), 0);
  // One entry from before the loop and the one just accepted; none of the refused requests added
  // to the count.
  EXPECT_EQ(entries(0).size(), 2u);
}

TEST_F(RecorderTest, ATableOrItsFilesNotAsTheyWereMadeLeaveItAsItWas) {
  const Bytes one = storage::table_bytes({entry(5, 5, "old")});
  struct Row {
    const char* what;
    // Runs after the directory has been set up and before the writer starts, and damages just the
    // one thing its row names.
    std::function<void()> spoil;
    WriterStatus expected;
  };
  auto spare = dir / ".score0.dat.spare";
  const Row rows[] = {
      {"a table larger than is read",
       [&] {
         // One entry's size past the limit. The result is cannot_read, while the other rows, where
         // a file or the directory is missing or of the wrong kind, expect cannot_open.
         Bytes big = one;
         big.resize(storage::kMaxTableBytes + storage::kEntrySize);
         write_bytes(table(0), big);
       },
       WriterStatus::cannot_read},
      {"no spare", [&] { std::filesystem::remove(spare); }, WriterStatus::cannot_open},
      {"a spare with a second name",
       [&] { std::filesystem::create_hard_link(spare, tmp.path() / "elsewhere"); }, WriterStatus::cannot_open},
      {"a spare that is a link", [&] {
         std::filesystem::remove(spare);
         write_bytes(tmp.path() / "target", {});
         std::filesystem::create_symlink(tmp.path() / "target", spare);
       }, WriterStatus::cannot_open},
      {"no lock", [&] { std::filesystem::remove(dir / ".score0.dat.lock"); }, WriterStatus::cannot_open},
      {"a table that is a link", [&] {
         // The target holds a well-formed table, so the refusal comes from the link and not from
         // the contents.
         write_bytes(tmp.path() / "target", one);
         std::filesystem::remove(table(0));
         std::filesystem::create_symlink(tmp.path() / "target", table(0));
       }, WriterStatus::cannot_open},
      {"no directory", [&] { std::filesystem::remove_all(dir); }, WriterStatus::cannot_open},
  };
  for (const auto& row : rows) {
    // Every row starts from a fresh directory, since the one before may have removed files or the
    // directory itself. The two files outside dir need removing by name, or a leftover one would
    // make the next link or comparison wrong.
    std::filesystem::remove_all(dir);
    std::filesystem::remove(tmp.path() / "elsewhere");
    std::filesystem::remove(tmp.path() / "target");
    shared_test::make_shared_dir(dir);
    write_bytes(table(0), one);
    row.spoil();
    // Taken after the spoiling, because what must survive is the damaged state. With the directory
    // gone there is no table to read, hence the checks for existence here and below.
    const Bytes before = std::filesystem::exists(table(0)) ? read_bytes(table(0)) : Bytes{};
    const auto target = std::filesystem::exists(tmp.path() / "target") ? read_bytes(tmp.path() / "target") : Bytes{};
    EXPECT_EQ(run_writer(dir, request(0, entry(9, 9, "new"))), status_of(row.expected)) << row.what;
    if (std::filesystem::exists(table(0))) {
      EXPECT_EQ(read_bytes(table(0)), before) << row.what;
    }
    if (std::filesystem::exists(tmp.path() / "target")) {
      EXPECT_EQ(read_bytes(tmp.path() / "target"), target) << row.what;
    }
  }
}

// Two games ending at once: the second writer waits for the first, and both results stay.
TEST_F(RecorderTest, TwoWritersAtOnceKeepBothEntries) {
  // The test takes the lock of class 1 itself, so both writers have to stop at it whatever order
  // they start in.
  auto held = storage::FileLock::acquire(dir, "score1.dat", std::chrono::seconds(1), nullptr,
                                       storage::FileLock::Missing::fail);
  ASSERT_TRUE(held);
  pid_t first = shared_test::start_writer(dir, request(1, entry(2, 3, "one")));
  pid_t second = shared_test::start_writer(dir, request(1, entry(4, 1, "two")));
  // Gives both processes time to start and reach the lock. With WNOHANG, waitpid returns 0 while
  // the child is still running; a writer that ignored the lock would have ended by now and its pid
  // would come back instead.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  int status = 0;
  EXPECT_EQ(::waitpid(first, &status, WNOHANG), 0) << "a writer did not wait for the lock";
  EXPECT_EQ(::waitpid(second, &status, WNOHANG), 0) << "a writer did not wait for the lock";
  // The lock has to go before the blocking waits, or the writers could not finish.
  held.reset();
  EXPECT_EQ(shared_test::wait_status(first), 0);
  EXPECT_EQ(shared_test::wait_status(second), 0);
  // The order comes from the levels, 4 before 2, so it is the same whichever writer got the lock
  // first.
  EXPECT_EQ(entries(1), (ScoreTable{entry(4, 1, "two"), entry(2, 3, "one")}));

  // And many at once, none held back.
  std::vector<pid_t> writers;
  for (int i = 0; i < 16; ++i)
    writers.push_back(shared_test::start_writer(dir, request(1, entry(1, static_cast<storage::Byte>(i), "m"))));
  for (pid_t w : writers) EXPECT_EQ(shared_test::wait_status(w), 0);
  // 2 entries from before and 16 more, well under the limit of 100, so a smaller number means that
  // one writer overwrote another's result.
  EXPECT_EQ(entries(1).size(), 18u);
}

// What a caller leaves in the process it starts (an environment, descriptors, a umask, closed
// standard output and error) changes nothing in what is written; the descriptors beyond 0 to 2
// are let go before the request is read.
TEST_F(RecorderTest, WhatTheCallerLeavesInTheProcessChangesNothing) {
  // The same request goes to a second, ordinary directory first, and its files are the standard
  // that the run with the odd surroundings is compared with at the end.
  const Bytes input = request(3, entry(6, 2, "eve", 0, 9, 30));
  testing_support::TempDir plain_tmp;
  auto plain = plain_tmp.path() / "games";
  shared_test::make_shared_dir(plain);
  ASSERT_EQ(run_writer(plain, input), 0);

  write_bytes(tmp.path() / "bait", {1, 2, 3});
  // A pipe reports its end when the last write end is closed. Nothing is written to this one, so
  // the end of it tells the test that the writer has let go of its copies.
  int watch[2];
  ASSERT_EQ(::pipe(watch), 0);
  int in[2];
  ASSERT_EQ(::pipe(in), 0);
  std::string env_text[] = {"LANG=xx_XX.UTF-8", "TZ=:/nonexistent", "TMPDIR=" + tmp.path().string(),
                            "HOME=" + tmp.path().string(), "MALLOC_PERTURB_=165", "SUMGRID_SCORE_DIR=/tmp"};
  // These pointers refer into env_text, which must therefore outlive them, and execve needs the
  // null pointer at the end.
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::dup2(in[0], 0);
    ::dup2(watch[1], 7);
    // Opened for writing and passed on as descriptor 8, so a stray write to an inherited
    // descriptor would change the bait file.
    int bait = ::open((tmp.path() / "bait").c_str(), O_RDWR);
    ::dup2(bait, 8);
    ::close(1);
    ::close(2);
    ::umask(0777);
    // The child also inherits the write end of its own input pipe, so its standard input can reach
    // an end only after that copy is closed too.
    std::string path = RECORD_SCORE_AT, where = dir.string();
    char* argv[] = {path.data(), where.data(), nullptr};
    ::execve(path.c_str(), argv, envp.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(watch[1]);
  // The writer still waits for its request, and has already closed descriptor 7.
  pollfd p{watch[0], POLLIN, 0};
  // Waits up to ten seconds for the hang-up, which poll reports even though only POLLIN was asked
  // for. The read of 0 bytes then confirms an end and not data.
  ASSERT_EQ(::poll(&p, 1, 10000), 1);
  char byte;
  EXPECT_EQ(::read(watch[0], &byte, 1), 0);
  int status = 0;
  // The writer is still running with no request sent yet, so the closing came before the input and
  // not from its exit.
  EXPECT_EQ(::waitpid(pid, &status, WNOHANG), 0);
  ASSERT_EQ(::write(in[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
  ::close(in[1]);
  EXPECT_EQ(shared_test::wait_status(pid), 0);
  ::close(watch[0]);

  // All classes are compared, not just class 3, so a result that went to the wrong table would be
  // found.
  for (int d = 0; d < game::kClassCount; ++d) EXPECT_EQ(read_bytes(table(d)), read_bytes(plain / storage::table_name(d))) << d;
  EXPECT_EQ(read_bytes(tmp.path() / "bait"), (Bytes{1, 2, 3}));
  EXPECT_EQ(names_in(dir), names_in(plain));
}

TEST(RecordScore, TakesNoArguments) {
  std::string path = RECORD_SCORE, arg = "/tmp";
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // With /dev/null as standard input the program cannot hang waiting for a request, and its
    // messages stay out of the test output.
    int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 2);
    // The extra argument is a directory, which the program built for the tests accepts; this one
    // must answer with usage instead of writing there.
    char* argv[] = {path.data(), arg.data(), nullptr};
    char* envp[] = {nullptr};
    ::execve(path.c_str(), argv, envp);
    ::_exit(127);
  }
  EXPECT_EQ(shared_test::wait_status(pid), status_of(WriterStatus::usage));
}

}  // namespace
