#pragma once
// A whole game in-process for the fuzz targets: screen, scripted keys and clock, and a
// directory of its own that is emptied after every input.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>

#include "console/console.h"
#include "game/app.h"

namespace fuzz {

inline const std::filesystem::path& work_dir() {
  static const std::filesystem::path dir = [] {
    std::filesystem::path base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
    std::string templ = (base / "sumgrid-fuzz-XXXXXX").string();
    if (!::mkdtemp(templ.data())) std::abort();
    std::atexit([] { std::error_code ec; std::filesystem::remove_all(work_dir(), ec); });
    return std::filesystem::path(templ);
  }();
  return dir;
}

inline void empty_work_dir() {
  for (const auto& e : std::filesystem::directory_iterator(work_dir())) std::filesystem::remove_all(e.path());
}

struct FuzzApp {
  console::Screen screen;
  console::ScriptedKeys keys;
  console::ScriptedClock clock;
  console::Console con{screen, keys, clock};
  game::App app{con, work_dir()};

  FuzzApp() { con.record_startup_facts(); }

  // Keys from fuzz bytes, one byte a key; extended keys are a 0 followed by any byte.
  void script(std::span<const std::uint8_t> bytes) {
    for (auto b : bytes) keys.key(b);
  }
};

}  // namespace fuzz
