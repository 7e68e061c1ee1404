#pragma once
// A whole program in-process: screen, scripted keyboard and clock, a fresh directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/app.h"
#include "pages/pages.h"
#include "storage/temp_dir.h"
#include "console/testing/null_front_end.h"

namespace testing_support {

// A fresh directory, removed again at the end of the test.
using TempDir = storage::TempDir;

inline std::vector<unsigned char> read_bytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::vector<unsigned char> bytes;
  char block[65536];
  while (in.read(block, sizeof block) || in.gcount() > 0) bytes.insert(bytes.end(), block, block + in.gcount());
  return bytes;
}

inline void write_bytes(const std::filesystem::path& p, const std::vector<unsigned char>& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

struct Harness {
  console::NullFrontEnd front;
  console::Screen& screen = front.screen;
  console::ScriptedKeys& keys = front.keys;
  console::ScriptedClock& clock = front.clock;
  console::Console& con = front.con;
  TempDir dir;
  sumgrid::App app{con, dir.path()};

  // Runs the driver loop from `from` until the key script is used up, Step::quit, or a step
  // for which `stop` holds; returns the step it ended at (the one that was running when the
  // script ran out).
  sumgrid::Step drive(sumgrid::Step from, const std::function<bool(sumgrid::Step)>& stop = {});

  std::string text(int row, int col, int count) const { return screen.text(row, col, count); }
  console::Attr attr(int row, int col) const { return screen.at(row, col).attr; }
};

// WRITE POINTS and the pages after it, as the driver runs them: the result into its table,
// then those tables, then the step that follows.
struct PointsShown : pages::PointsWritten {
  sumgrid::Step next;
};
PointsShown finish_game(sumgrid::App& app);

}  // namespace testing_support
