#pragma once
// Everything that draws: takes the terminal over (its modes, the alternate screen, the mouse
// reporting), shows the 80 x 25 screen on it and gives it back. The input side asks it no more
// than where the screen lies.
#include <termios.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "caps.h"
#include "console/screen.h"
#include "layout.h"
#include "painter.h"
#include "terminal.h"

namespace terminal {

class Presenter {
 public:
  Presenter(console::Screen& screen, Options options);
  ~Presenter();
  Presenter(const Presenter&) = delete;
  Presenter& operator=(const Presenter&) = delete;

  // Loads the terminfo entry of `term` for the terminal on `in` and `out`; nothing is sent
  // before the first present(). Throws StartError.
  void start(std::FILE* in, std::FILE* out, const char* term);
  // Puts the terminal back as it was found. Safe to call twice, and after a failed start.
  void restore();

  // The bytes that undo the takeover, for a crash that leaves no time for restore().
  std::string reset_bytes() const;

  // Sends the cells that changed since the last time, the cursor and any new bells; nothing
  // when nothing changed. The first one takes the terminal over; the mouse reporting goes on
  // after the first drawing, and again after leave().
  void present();
  // Reads the window size again and paints every cell: after a resize, and after a stop,
  // when the emulator or the shell may have changed what shows.
  void redraw();
  // Gives the terminal to the shell for a while (Ctrl-Z); redraw() takes it back.
  void leave();

  // With Options::reader: when the text of row 24 that waits is to go out; nothing when none
  // waits. present() sends it once that time has come.
  std::optional<std::chrono::steady_clock::time_point> line_due() const {
    if (line_due_ && head_due_) return std::min(*line_due_, *head_due_);
    return line_due_ ? line_due_ : head_due_;
  }
  // With Options::reader: whether the last key was one after which a screen reader reads where
  // the cursor lands (an arrow, Home, End, PageUp, PageDown, a click). After any other key the
  // cursor, once the line has been read, goes to the line's start, so that a braille display
  // shows its head; after these it stays, as that move would be read aloud.
  void last_key_reads_caret(bool reads) {
    if (reader_) reader_->caret_key = reads;
  }

  // Where the screen lies on the terminal as last drawn.
  const Layout& layout() const { return layout_; }

 private:
  void set_program_modes();
  void put_back_modes();
  void take_over(std::string& out);
  std::string give_back();
  void read_size();
  const console::Screen& reader_view();
  // Whether the text of the rows of `view` above the reading mode's line differs from what
  // the terminal shows.
  bool others_change(const console::Screen& view) const;

  console::Screen& screen_;
  Options options_;
  int in_fd_ = -1;
  int out_fd_ = -1;
  bool started_ = false;
  bool taken_ = false;  // the terminal is in the game's modes and screen
  bool mouse_on_ = false;
  std::optional<termios> found_;  // the modes it had
  bool modes_set_ = false;        // the game's modes are in force

  Caps caps_;
  std::optional<Painter> painter_;
  int lines_ = 0;
  int cols_ = 0;
  Layout layout_;
  Shown shown_;
  unsigned bells_rung_ = 0;

  // The reading mode's row 24: what the terminal was last given of it, the text that waits, and
  // when it goes; made only for the reading mode, as it holds two screens more.
  using Row = std::array<console::Cell, console::kCols>;
  struct Reader {
    Row line_shown{};
    Row line_waiting{};
    // The screen when the line went out: while it stays so, the cursor rests at the line's end.
    std::optional<console::Screen> line_sent_with;
    console::Screen view;
    // Where the last view left the cursor, and what it showed on row 24.
    int cursor_row = -1;
    int cursor_col = -1;
    Row line_sent{};
    bool caret_key = false;
    // The cursor has gone to the start of the line that went out.
    bool at_head = false;
  };
  std::unique_ptr<Reader> reader_;
  std::optional<std::chrono::steady_clock::time_point> line_due_;
  // When the cursor goes to the start of the line that went out.
  std::optional<std::chrono::steady_clock::time_point> head_due_;
};

}  // namespace terminal
