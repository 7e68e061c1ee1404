#include "terminal/cast.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "terminal/output.h"

namespace {

TEST(Cast, OutputAsJsonText) {
  struct Row {
    std::string bytes;
    std::string json;
    std::string left;  // kept for the next piece
  };
  const Row rows[] = {
      {"", "\"\"", ""},
      {"BEGIN \r\n", "\"BEGIN \\u000d\\u000a\"", ""},
      {"\x1b[1;1H\"\\", "\"\\u001b[1;1H\\\"\\\\\"", ""},
      {"\xD0\x98\xD0\x9C\xD0\x95", "\"\xD0\x98\xD0\x9C\xD0\x95\"", ""},  // "ИМЕ" stays UTF-8
      {"ab\xD0", "\"ab\"", "\xD0"},                                       // a letter cut in two
      {"\xE2\x94", "\"\"", "\xE2\x94"},
      {"\xFF" "a", "\"\xEF\xBF\xBD" "a\"", ""},                          // never UTF-8
      {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\"", ""},                  // an overlong "/"
      {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"", ""},  // a surrogate
      {"\xD0" "a", "\"\xEF\xBF\xBD" "a\"", ""},                          // cut and not continued
      {"\x7F", "\"\\u007f\"", ""},
  };
  for (const auto& row : rows) {
    std::string bytes = row.bytes;
    EXPECT_EQ(terminal::json_text(bytes), row.json) << row.bytes;
    EXPECT_EQ(bytes, row.left) << row.bytes;
  }
  // The rest of a cut letter comes with the next piece.
  std::string bytes = "x\xE2\x94";
  EXPECT_EQ(terminal::json_text(bytes), "\"x\"");
  bytes += "\x82y";
  EXPECT_EQ(terminal::json_text(bytes), "\"\xE2\x94\x82y\"");
  EXPECT_EQ(bytes, "");
}

}  // namespace

namespace {

namespace fs = std::filesystem;

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// A folder of its own, with the program's working folder in it for names without one.
class CastFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/sumgrid-cast-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    dir_ = name;
    before_ = fs::current_path();
    fs::current_path(dir_);
    null_ = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  }
  void TearDown() override {
    ::close(null_);
    fs::current_path(before_);
    fs::remove_all(dir_);
  }
  fs::path dir_, before_;
  int null_ = -1;
};

TEST_F(CastFiles, ANameThatCannotTakeTheCastIsRefusedAndNothingIsMade) {
  write_file("other", "other\n");
  fs::create_symlink("other", "other.cast");
  fs::create_directory("folder");
  ASSERT_EQ(::mkfifo("fifo", 0600), 0);
  struct Row {
    std::string cast;
    std::string refusal;  // empty: taken
  } rows[] = {
      {"folder", "Is a directory"},
      {"folder/", "Is a directory"},
      {"fifo", "is not a file"},
      {"nowhere/c.cast", "No such file or directory"},
      {"c.cast", ""},
      {"other.cast", ""},  // a link to something else is replaced, never followed
      {"other", ""},
  };
  const auto names = names_in(dir_);
  for (const auto& row : rows) {
    const auto refusal = terminal::Cast::refusal(row.cast);
    if (row.refusal.empty())
      EXPECT_FALSE(refusal) << row.cast << ": " << *refusal;
    else
      EXPECT_THAT(refusal.value_or(""), ::testing::HasSubstr(row.refusal)) << row.cast;
    EXPECT_EQ(names_in(dir_), names) << row.cast;
  }
  EXPECT_EQ(read_all("other"), "other\n");
}

// What the cast's events hold, one after the other, as one JSON text.
std::string event_texts(const std::string& cast, std::string* header) {
  std::istringstream lines(cast);
  std::string line, texts;
  std::getline(lines, *header);
  while (std::getline(lines, line)) {
    const auto at = line.find(", \"o\", ");
    EXPECT_TRUE(line.front() == '[' && line.back() == ']' && at != std::string::npos) << line;
    texts += line.substr(at + 8, line.size() - at - 10);
  }
  return "\"" + texts + "\"";
}

TEST_F(CastFiles, TheOutputGoesIntoANewFileThatReplacesTheNameAtTheEnd) {
  write_file("mine", "my own file\n");
  fs::create_symlink("mine", "game.cast");  // planted: the cast must not go through it
  const mode_t was = ::umask(027);
  {
    terminal::Cast cast("game.cast");
    cast.begin(null_);
    EXPECT_TRUE(terminal::write_all(null_, "BEGIN \xE2\x94", &cast));
    EXPECT_TRUE(terminal::write_all(null_, "\x82\x1b[H", &cast));
    terminal::write_all(null_, "\xD0", &cast);  // cut off for good by the end
    // While the run goes on, the name is as it was and the cast grows beside it.
    EXPECT_TRUE(fs::is_symlink("game.cast"));
    EXPECT_EQ(names_in(dir_).size(), 3u);
    cast.finish();
    terminal::write_all(null_, "after the end", &cast);
  }
  ::umask(was);
  EXPECT_EQ(read_all("mine"), "my own file\n");
  ASSERT_FALSE(fs::is_symlink("game.cast"));
  EXPECT_EQ(fs::status("game.cast").permissions(), fs::perms(0640));
  EXPECT_EQ(names_in(dir_), (std::set<std::string>{"game.cast", "mine"}));
  std::string header;
  std::string pieces = "BEGIN \xE2\x94\x82\x1b[H\xEF\xBF\xBD";
  EXPECT_EQ(event_texts(read_all("game.cast"), &header), terminal::json_text(pieces));
  EXPECT_THAT(header, ::testing::StartsWith("{\"version\": 2, \"width\": 80, \"height\": 25, "));
  EXPECT_THAT(header, ::testing::HasSubstr("\"palette\": \"#000000:#aa0000:"));
}

TEST_F(CastFiles, AStartThatNeverCameLeavesTheNameAsItWas) {
  write_file("game.cast", "an older cast\n");
  { terminal::Cast cast("game.cast"); }
  terminal::Cast never("game.cast");
  never.finish();
  EXPECT_EQ(read_all("game.cast"), "an older cast\n");
  EXPECT_EQ(names_in(dir_).size(), 1u);
}

// In a process of its own: the cast under a file-size limit, the game's writes all made.
[[noreturn]] void cast_past_the_limit(int out_fd) {
  std::signal(SIGXFSZ, SIG_IGN);
  const rlimit limit{3000, 3000};
  ::setrlimit(RLIMIT_FSIZE, &limit);
  terminal::Cast cast("game.cast");
  cast.begin(out_fd);
  // More than the file may hold, and more than the buffer holds, so that the limit is met on
  // the way and the game's writes go on after it.
  bool all = true;
  for (int n = 0; n < 2000; ++n) all = terminal::write_all(out_fd, std::string(100, 'x'), &cast) && all;
  cast.finish();
  const std::string text = read_all("game.cast");
  std::string header;
  const std::string events = event_texts(text, &header);
  const bool whole = !text.empty() && text.back() == '\n' && text.size() <= 3000;
  std::_Exit(all && whole && events.size() > 2 && !::testing::Test::HasFailure() ? 0 : 1);
}

TEST_F(CastFiles, AFullDiskCutsTheCastAtAWholeEventAndSaysSo) {
  EXPECT_EXIT(cast_past_the_limit(null_), ::testing::ExitedWithCode(0),
              "sumgrid: the cast in game.cast ends after [0-9.]+ s of the run: File too large");
}

}  // namespace
