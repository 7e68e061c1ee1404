#pragma once
// --replay: a recording played back on the terminal, at its own pace or faster.
#include "command_line.h"

namespace shell {

// The exit status: 0 once the replay has reached the recording's end or Esc ended it, 1 when
// it went another way than the recording (the first difference on standard error) or the
// terminal went away, 2 when the recording or the terminal cannot be used.
int replay_in_terminal(const CommandLine& cl);

}  // namespace shell
