#pragma once
// What a screen says of itself besides its cells. Each screen fills in its own view, in its own
// room, from the state it waits in, as it draws its own cells; the reading mode (--reader) only
// asks the view of the wait at hand, and knows no screen's layout.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/menu.h"
#include "record/game_state.h"

namespace sumgrid {

struct App;
class TextView;

// The few waits for a key where the cursor the game leaves is not where the player looks say
// where that is, right before they wait: the screen's view, and the focus, where the reading
// mode puts the cursor for the wait. Every wait that took a key leaves it empty.
struct WaitingAt {
  const TextView* view = nullptr;  // none: a prompt or a field, the game's own cursor says it
  int line = 0;                    // which part of the screen waits, as the view counts them
  int row = -1;                    // the focus; -1: the game's own cursor
  int col = -1;
  bool field = false;              // a field's: it stays for all the field's waits (FieldWait)
};

// A wait as the reading mode keeps it, to compare the next one with.
struct Moment {
  WaitingAt at;
  game::GameState gs;
  int menu_choice = 0;
};

// The waits before the one at hand that took a key.
struct Waits {
  std::optional<Moment> before;  // the last one; none at the run's first wait
  std::vector<Moment> last;      // the last one at each view, one a view

  const Moment* last_at(const TextView& view) const {
    auto it = std::find_if(last.begin(), last.end(), [&](const Moment& m) { return m.at.view == &view; });
    return it == last.end() ? nullptr : &*it;
  }
  // `m` took a key: the wait before the next, and the last at its view.
  void took_key(const Moment& m) {
    before = m;
    if (!m.at.view) return;
    std::erase_if(last, [&](const Moment& l) { return l.at.view == m.at.view; });
    last.push_back(m);
  }
  // Whether `now` waits at another view, or another part of it, than the wait before.
  bool arrived(const Moment& now) const {
    return !before || before->at.view != now.at.view || before->at.line != now.at.line;
  }
};

// What the help key (F5) shows for a wait: a title and the lines under it, in bytes of the
// code page, each at most 80 columns; what each key does and costs now, what the words mean.
struct HelpPage {
  std::string title;
  std::vector<std::string> lines;
};

class TextView {
 public:
  // The line a review key (F6 to F9, which mean nothing to the game) asks for at the wait
  // `now`; empty: that key has nothing to say here.
  virtual std::string review_line(console::Byte /*scan*/, const Moment& /*now*/, const App& /*app*/) const {
    return {};
  }
  // The help page of the wait at `line` (as the view counts them), from the state at hand.
  virtual HelpPage help_page(const App& app, int line) const = 0;

  // The reading mode's line for the wait `now`, after `waits`; empty when nothing worth saying
  // changed. Built from the state, in bytes of the code page, as on the screen. With no waits
  // before, a view says all it says on arrival, whatever came before.
  virtual std::string reading_line(const Waits& waits, const Moment& now, const App& app) const = 0;

 protected:
  ~TextView() = default;
};

// Pieces the views' lines share.
namespace said {

inline std::string num(int v) { return std::to_string(v); }

// A text as the screen shows it, without the runs of blanks that lay it out.
inline std::string words(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out.push_back(c);
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// "options: LIMIT, 1 of 4": the line under the bar of a menu.
template <std::size_t N>
std::string menu_line(std::string_view menu, const console::MenuLines<N>& lines, int choice) {
  choice = std::clamp(choice, 0, static_cast<int>(N) - 1);
  return std::string(menu) + ": " + words(lines[static_cast<std::size_t>(choice)]) + ", " + num(choice + 1) +
         " of " + num(static_cast<int>(N));
}

// What a key that left the bar where it was says: at either end, that it stopped there
// ("last line, options: HORIZONTAL, 4 of 4"); between them nothing, as the key moved nothing.
template <std::size_t N>
std::string menu_stopped(std::string_view menu, const console::MenuLines<N>& lines, int choice) {
  if (choice != 0 && choice != static_cast<int>(N) - 1) return {};
  return (choice == 0 ? "first line, " : "last line, ") + menu_line(menu, lines, choice);
}

// A field's text as typed so far: the bytes of `field` up to a zero or `end`.
inline std::string typed(std::span<const console::Byte> field, console::Byte end) {
  std::string text;
  for (auto b : field) {
    if (b == 0 || b == end) break;
    text.push_back(static_cast<char>(b));
  }
  return text;
}

// A field's echo after a key: "name ab" as `was` became `now`, "name erased" when it emptied,
// nothing when the key changed nothing.
inline std::string field_echo(std::string_view what, const std::string& was, const std::string& now) {
  if (was == now) return {};
  return std::string(what) + (now.empty() ? " erased" : " " + now);
}

}  // namespace said

}  // namespace sumgrid
