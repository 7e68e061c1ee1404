#pragma once
// --cast: the run as an asciicast file (version 2, the format of asciinema), every byte the
// terminal got with the moment it got it, copied in the one write loop of output.h. The cast
// goes into a new file beside its name and takes the name at the end, as a save does: a file
// or a link already there is replaced whole, never written through.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "output.h"

namespace terminal {

class Cast final : public OutputCopy {
 public:
  // Nothing is created here; begin() does that once the run starts.
  explicit Cast(std::string file) : file_(std::move(file)) {}
  ~Cast();
  Cast(const Cast&) = delete;
  Cast& operator=(const Cast&) = delete;

  // Why `file` cannot take a cast (or, named so by `what`, the run's recording), checked before
  // anything starts: it is something other than a file or a link, in a folder that cannot take
  // it, or another user's in a sticky folder. Nothing when it can. (That it is none of the
  // run's other files is shell::clash's to say.)
  static std::optional<std::string> refusal(const std::string& file, std::string_view what = "the cast");

  // Makes the new file and writes the header for the terminal on `out_fd`; from here on what
  // the write loop copies to it goes in (before and after, nothing does). Throws StartError
  // when the file cannot be made.
  void begin(int out_fd);
  void copy(std::string_view written) override;
  // Writes what is left and puts the cast in place; says on standard error when the cast is cut
  // short (a full disk) or could not take its name. Safe to call twice, and without begin().
  void finish();

 private:
  void write_out();

  std::string file_;
  std::string temp_;
  int fd_ = -1;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point written_at_;
  std::string pending_;   // output not yet in an event: a character cut off between two writes
  std::string buffer_;    // whole events not yet in the file
  long long kept_ = 0;    // the length of the file up to its last whole event
  double last_at_ = 0;    // the time of the last event
  double kept_at_ = 0;    // the time of the last event in the file
  int cut_ = 0;           // the error that cut the cast short, 0 while it is whole
};

// The JSON text of `bytes` (UTF-8; what is not valid UTF-8 shows as U+FFFD), quotes included.
// A character cut off at the end is left in `bytes` for the next piece.
std::string json_text(std::string& bytes);

}  // namespace terminal
