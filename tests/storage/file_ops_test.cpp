/*
 * Runs the file operations against a real directory and checks both what is left on disk and what
 * is shown on the screen. A fixed-size name field is turned into a disk name; a new file is then
 * written under a temporary name beside its target and takes the target's name only when closed
 * without a fault. A failure comes back as a fault value, which show_fault prints at the cursor,
 * so the tests place the cursor first and read the cells afterwards. The last tests fork, because
 * a temporary file is kept or removed by whether the process numbered in its name still runs.
 */
#include "storage/file_ops.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "pages/fault_message.h"
#include "support/file_test_support.h"

namespace {

using storage::NameRule;
using files_test::names_in;
using testing_support::read_bytes;
using testing_support::write_bytes;

// Pads with zeros to the record's width: "t.dat" at size 12 becomes five letters and seven zeros.
// A text as long as the size gets no zero, and a longer one would be cut.
std::vector<game::Byte> field(std::string text, std::size_t size) {
  text.resize(size, '\0');
  return {text.begin(), text.end()};
}

std::vector<unsigned char> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

TEST(DiskName, OnlyNamesThatStayInTheDirectory) {
  struct Row {
    std::string field;
    NameRule rule;
    std::optional<std::string> disk;
  };
  // For a saved game, one to three positions may stand before ".sav". "abcd.sav" would fit the ten
  // bytes with two zeros to spare, so it is its typed length that refuses it. Bytes from 0x80 up
  // become letters outside ASCII, so a disk name can have more bytes than its field. The row with
  // an inner zero gives its length, 7, since a bare literal would end at that zero.
  const Row rows[] = {
      {"score0.dat", NameRule::plain, "score0.dat"},
      {"\x80\x81", NameRule::plain, "АБ"},
      {"", NameRule::plain, std::nullopt},
      {".", NameRule::plain, std::nullopt},
      {"..", NameRule::plain, std::nullopt},
      {"a/b", NameRule::plain, std::nullopt},
      {"/etc", NameRule::plain, std::nullopt},
      {"a\rb", NameRule::plain, std::nullopt},
      {"a\x1F", NameRule::plain, std::nullopt},
      {"a\x7F", NameRule::plain, std::nullopt},
      {std::string(12, 'x'), NameRule::plain, std::nullopt},  // no zero: no end to the name
      {"abc.sav", NameRule::saved_game, "abc.sav"},
      {"a.sav", NameRule::saved_game, "a.sav"},
      {"x.s.sav", NameRule::saved_game, "x.s.sav"},
      {"\x80\x81\x82.sav", NameRule::saved_game, "АБВ.sav"},
      {".sav", NameRule::saved_game, std::nullopt},    // nothing typed
      {"..sav", NameRule::saved_game, std::nullopt},   // "."
      {"...sav", NameRule::saved_game, std::nullopt},  // ".."
      {"a/.sav", NameRule::saved_game, std::nullopt},
      {"/..sav", NameRule::saved_game, std::nullopt},
      {std::string("a\0c.sav", 7), NameRule::saved_game, std::nullopt},  // a position skipped
      {"a\x1b.sav", NameRule::saved_game, std::nullopt},
      {"abc", NameRule::saved_game, std::nullopt},
      {"abcd.sav", NameRule::saved_game, std::nullopt},  // longer than a typed name
  };
  for (const auto& row : rows) {
    // The record's fields: score_file_name has 12 bytes, save_name 10.
    std::size_t size = row.rule == NameRule::plain ? 12 : 10;
    // The larger of the two sizes keeps field() from cutting a row's text. The twelve x's fill
    // their field exactly, which leaves it without a zero.
    auto f = field(row.field, std::max(size, row.field.size()));
    EXPECT_EQ(storage::disk_name(f, row.rule), row.disk) << "field \"" << row.field << "\"";
  }
}

struct FileOpsTest : ::testing::Test {
  testing_support::Harness h;
  std::filesystem::path path(const std::string& name) { return h.app.files.dir / name; }
};

TEST_F(FileOpsTest, ANewFileTakesTheNameOnlyWhenClosed) {
  write_bytes(path("t.dat"), bytes_of("old"));
  auto f = storage::file_create(h.app.files, field("t.dat", 12));
  ASSERT_TRUE(f);
  EXPECT_NE(f->handle(), 0);  // the handle in use, which the record keeps
  ASSERT_TRUE(storage::file_write(*f, bytes_of("new content")));
  EXPECT_EQ(read_bytes(path("t.dat")), bytes_of("old"));
  EXPECT_EQ(names_in(h.app.files.dir).size(), 2u);  // the old file and the one being written
  ASSERT_TRUE(storage::file_close(h.app.files, *f));
  EXPECT_EQ(read_bytes(path("t.dat")), bytes_of("new content"));
  EXPECT_EQ(names_in(h.app.files.dir), std::set<std::string>{"t.dat"});
  EXPECT_EQ(h.text(0, 0, 80), std::string(80, ' '));  // no message

  auto in = storage::file_open(h.app.files, field("t.dat", 12));
  ASSERT_TRUE(in);
  // "new content" is 11 bytes; the "old" it replaced was 3.
  EXPECT_EQ(storage::file_length(*in), 11u);
  storage::file_rewind(*in);
  // Larger than the file, so that the read runs into its end.
  std::vector<game::Byte> buf(20);
  EXPECT_EQ(storage::file_read(*in, buf), 11u);  // a short read at the end is no failure
  EXPECT_EQ(std::string(buf.begin(), buf.begin() + 11), "new content");
  EXPECT_TRUE(storage::file_close(h.app.files, *in));
}

TEST_F(FileOpsTest, AFailedWriteLeavesTheOldFile) {
  // Planted before the limit below is set, since 200 bytes would themselves exceed it.
  std::vector<unsigned char> old(200, 'o');
  write_bytes(path("t.dat"), old);
  h.con.set_cursor(5, 0);
  {
    // 300 bytes against a limit of 100 make the write fail after the file was created without
    // trouble. The block ends the limit and the unfinished file before the directory is looked at.
    files_test::FileSizeLimit limit(100);
    auto f = storage::file_create(h.app.files, field("t.dat", 12));
    ASSERT_TRUE(f);
    auto written = storage::file_write(*f, std::vector<game::Byte>(300, 'n'));
    EXPECT_FALSE(written);
    ASSERT_TRUE(written.fault());
    EXPECT_EQ(*written.fault(), (storage::Fault{storage::Fault::Kind::write, "t.dat"}));
    pages::show_fault(h.app, *written.fault());
    EXPECT_FALSE(storage::file_close(h.app.files, *f));  // the same fault, which has been shown
  }
  EXPECT_EQ(h.text(5, 0, 33), "        !!! CAN'T WRITE FILE !!! ");
  EXPECT_EQ(h.screen.row, 6);
  EXPECT_EQ(h.screen.col, 0);
  EXPECT_EQ(read_bytes(path("t.dat")), old);
  EXPECT_EQ(names_in(h.app.files.dir), std::set<std::string>{"t.dat"});
}

TEST_F(FileOpsTest, AnUnclosedNewFileIsThrownAway) {
  write_bytes(path("t.dat"), bytes_of("old"));
  {
    // The block's end destroys the file with no close, which must drop the temporary file and
    // leave the target alone.
    auto f = storage::file_create(h.app.files, field("t.dat", 12));
    ASSERT_TRUE(f);
    storage::file_write(*f, bytes_of("half"));
  }
  EXPECT_EQ(read_bytes(path("t.dat")), bytes_of("old"));
  EXPECT_EQ(names_in(h.app.files.dir), std::set<std::string>{"t.dat"});
}

TEST_F(FileOpsTest, OpenFailuresPrintTheNameAndTheMessage) {
  // The directory and the pipe have acceptable names, so they are refused for what they are;
  // "../x.dat" and "a\rb" are refused for their names, and "nope.dat" is simply absent.
  std::filesystem::create_directory(path("dir.dat"));
  ASSERT_EQ(::mkfifo(path("fifo.dat").c_str(), 0666), 0);
  struct Row {
    std::string name;
    std::string shown;
  };
  const Row rows[] = {
      {"nope.dat", "nope.dat"},
      {"dir.dat", "dir.dat"},
      {"fifo.dat", "fifo.dat"},  // a pipe would wait for a writer for ever
      {"../x.dat", "../x.dat"},
      {"a\rb", "a\rb"},  // the name's bytes are cells, not a carriage return
  };
  for (const auto& row : rows) {
    // Cleared for each row, so that an earlier message cannot satisfy the check.
    h.con.clear_screen();
    h.con.set_cursor(4, 3);
    auto f = storage::file_open(h.app.files, field(row.name, 12));
    EXPECT_FALSE(f) << row.name;
    ASSERT_TRUE(f.fault()) << row.name;
    EXPECT_EQ(f.fault()->kind, storage::Fault::Kind::open);
    pages::show_fault(h.app, *f.fault());
    // The message after the name takes 25 cells: "nope.dat" gives 8 + 25 = 33, read from column 3,
    // where the cursor stood.
    EXPECT_EQ(h.text(4, 3, static_cast<int>(row.shown.size()) + 25), row.shown + " -- CAN'T OPEN FILE  --  ")
        << row.name;
    EXPECT_EQ(h.screen.row, 5);
    EXPECT_EQ(h.screen.col, 0);
  }
}

TEST_F(FileOpsTest, CreateFailsOverADirectoryAndForNoName) {
  std::filesystem::create_directory(path("d.dat"));
  for (std::string name : {"d.dat", "", "a/b.dat"}) {
    h.con.clear_screen();
    h.con.set_cursor(3, 0);
    // The failure has to come here, before anything is written, and not at the close.
    auto f = storage::file_create(h.app.files, field(name, 12));
    EXPECT_FALSE(f) << name;
    ASSERT_TRUE(f.fault()) << name;
    EXPECT_EQ(f.fault()->kind, storage::Fault::Kind::create);
    pages::show_fault(h.app, *f.fault());
    // 16 blanks and 25 characters make the 41 cells; unlike the open message, this one has no name
    // in it.
    EXPECT_EQ(h.text(3, 0, 41), std::string(16, ' ') + "!!!  CAN'T CRATE FILE !!!") << name;
    EXPECT_EQ(h.screen.row, 4);
  }
  // No failed attempt may leave a temporary file, nor put one inside the directory that holds the
  // name.
  EXPECT_EQ(names_in(h.app.files.dir), std::set<std::string>{"d.dat"});
  EXPECT_TRUE(std::filesystem::is_empty(path("d.dat")));
}

// A process id that no longer runs: a child that has exited and been reaped.
pid_t dead_pid() {
  // The wait matters: until it is reaped, an exited child still holds its number, and kill(pid, 0)
  // would find it.
  pid_t pid = ::fork();
  // _exit keeps the child, a copy of the test program, from running exit handlers or flushing
  // inherited buffers.
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  return pid;
}

TEST_F(FileOpsTest, AWriteFirstRemovesTheTemporaryFilesOfDeadWritersOfThatFile) {
  const std::string dead = std::to_string(dead_pid());
  const std::string alive = std::to_string(::getppid());
  // A temporary name is a dot, the target's name, a dot, the writer's process id, a dash, a number
  // and ".tmp". The number does not matter to the removal, as 1 and 17 show.
  const std::set<std::string> stale = {".t.dat." + dead + "-1.tmp", ".t.dat." + dead + "-17.tmp"};
  const std::set<std::string> kept = {
      ".t.dat." + alive + "-1.tmp",   // its writer still runs
      ".u.dat." + dead + "-1.tmp",    // another file's
      ".t.dat.x" + dead + "-1.tmp",   // not a temporary name
      ".t.dat." + dead + "-1.tmp~",
      ".t.dat.0" + dead + "-1.tmp",   // never written with a leading zero
      ".t.dat." + dead + "-01.tmp",
      ".t.dat.+" + dead + "-1.tmp",
      ".t.dat." + dead + "-1-2.tmp",
      "t.dat." + dead + "-1.tmp",
  };
  for (const auto& n : stale) write_bytes(path(n), bytes_of("half"));
  for (const auto& n : kept) write_bytes(path(n), bytes_of("other"));
  auto f = storage::file_create(h.app.files, field("t.dat", 12));
  ASSERT_TRUE(f);
  ASSERT_TRUE(storage::file_write(*f, bytes_of("new")));
  ASSERT_TRUE(storage::file_close(h.app.files, *f));
  auto expected = kept;
  expected.insert("t.dat");
  EXPECT_EQ(names_in(h.app.files.dir), expected);
}

// Process 1 always runs, and to an ordinary user it belongs to someone else: kill(1, 0) fails
// with EPERM, which must count as running. Run as root, the writer becomes an ordinary user
// (nobody) to see it that way.
TEST_F(FileOpsTest, ALiveWriterOfAnotherUserIsNeverTakenForDead) {
  const std::string theirs = ".t.dat.1-1.tmp";
  write_bytes(path(theirs), bytes_of("half"));
  // A child does the writing because giving up root cannot be undone in the test process.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    constexpr uid_t kNobody = 65534;
    // The order counts: the directory is handed over and the group changed while still root, as
    // neither is allowed after setuid. Status 3 tells a failed set-up from a failed write, which
    // gives 1.
    if (::getuid() == 0 &&
        (::chown(h.app.files.dir.c_str(), kNobody, kNobody) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
      ::_exit(3);
    auto f = storage::file_create(h.app.files, field("t.dat", 12));
    bool ok = f && storage::file_write(*f, bytes_of("new")) && storage::file_close(h.app.files, *f);
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(names_in(h.app.files.dir), (std::set<std::string>{theirs, "t.dat"}));
}

}  // namespace
