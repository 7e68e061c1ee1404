#pragma once
// A whole game in-process for the fuzz targets: screen, scripted keys and clock, and a
// directory of its own that is emptied after every input.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>

#include "app/app.h"
#include "console/testing/null_front_end.h"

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
  console::NullFrontEnd front;
  console::Screen& screen = front.screen;
  console::ScriptedKeys& keys = front.keys;
  console::ScriptedClock& clock = front.clock;
  console::Console& con = front.con;
  sumgrid::App app{con, work_dir()};

  // Keys from fuzz bytes, one byte a key; extended keys are a 0 followed by any byte. 0xFF and
  // three more bytes are a mouse event (kind, row, column), anywhere on the screen as the front
  // end reports them.
  void script(std::span<const std::uint8_t> bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (bytes[i] == 0xFF && i + 3 < bytes.size()) {
        auto kind = static_cast<console::Mouse::Kind>(bytes[i + 1] % 3);
        keys.mouse({kind, bytes[i + 2] % console::kRows, bytes[i + 3] % console::kCols});
        i += 3;
      } else {
        keys.key(bytes[i]);
      }
    }
  }
};

}  // namespace fuzz
