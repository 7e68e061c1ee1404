// --html into a folder another user may write: what is planted there is never written through.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "host/html.h"
#include "storage/score_entry.h"
#include "support/file_test_support.h"
#include "support/harness.h"

namespace {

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

}  // namespace
