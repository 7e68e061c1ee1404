// The recording and the cast a run writes are none of the files it reads or writes.
#include "shell/run_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "storage/temp_dir.h"

namespace {

namespace fs = std::filesystem;

void write_file(const fs::path& p) { std::ofstream(p) << "x\n"; }

TEST(RunFiles, AFileTheRunUsesIsRefusedUnderEveryName) {
  storage::TempDir tmp;
  const fs::path t = tmp.path(), data = t / "data";
  fs::create_directories(data / "seeds" / "abc");
  const std::string kept = "resume-20270105T045400.000001Z-77.sav";
  for (const auto& f : {t / "a.rec", data / kept, data / "score0.dat", data / "seeds" / "abc" / "score1.dat",
                        data / "notes.txt"})
    write_file(f);
  fs::create_symlink("a.rec", t / "link.cast");
  fs::create_hard_link(t / "a.rec", t / "hard.rec");
  fs::create_symlink(data / kept, t / "kept.cast");
  fs::create_hard_link(data / kept, t / "kept.rec");
  fs::create_hard_link(data / "notes.txt", t / "b.rec");  // linked twice, but to none of the game's files
  const std::vector<shell::RunFile> recording{{"the program", "/proc/self/exe"}, {"the recording", t / "a.rec"}};
  struct Row {
    fs::path cast;
    std::string refusal;  // empty: taken
  } rows[] = {
      {t / "a.rec", "is the recording"},
      {t / "folder/../a.rec", "is the recording"},
      {t / "hard.rec", "is the recording"},
      {t / "link.cast", "is the recording"},
      {fs::read_symlink("/proc/self/exe"), "is the program"},
      {data / kept, "a file the game keeps"},  // taken while the run plays on, and its name then free
      {data / "resume-20270105T045401.000001Z-78.sav", "a file the game keeps"},  // one kept at the end
      {data / ("." + kept + ".78-1.taken"), "a file the game keeps"},
      {data / "score0.dat", "a file the game keeps"},
      {data / "seeds" / "abc" / "score1.dat", "a file the game keeps"},
      {data / "XYZ.sav", "a file the game keeps"},
      {t / "kept.cast", "a file the game keeps"},
      {t / "kept.rec", "a file the game keeps"},
      {data / "game.cast", ""},
      {data / "notes.txt", ""},
      {t / "b.rec", ""},
      {t / "c.cast", ""},
  };
  for (const auto& row : rows) {
    const auto refusal = shell::clash({"the cast", row.cast}, recording, std::vector<fs::path>{t / "elsewhere", data});
    if (row.refusal.empty())
      EXPECT_FALSE(refusal) << row.cast << ": " << *refusal;
    else
      EXPECT_NE(refusal.value_or("").find(row.refusal), std::string::npos) << row.cast << ": " << refusal.value_or("");
  }
  // Not made yet, the same name spelled otherwise: --record new.rec --cast ./new.rec.
  const std::vector<shell::RunFile> fresh{{"the recording", t / "new.rec"}};
  EXPECT_TRUE(shell::clash({"the cast", t / "." / "new.rec"}, fresh, {}));
  EXPECT_FALSE(shell::clash({"the cast", t / "new.cast"}, fresh, {}));
}

}  // namespace
