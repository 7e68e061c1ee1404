#pragma once
// --replay: a recording played back on the terminal, at its own pace or faster.
#include "command_line.h"

namespace terminal {
class Cast;
}

namespace shell {

// The exit status: 0 once the replay has reached the recording's end or Esc ended it, 1 when
// it went another way than the recording (the first difference on standard error) or the
// terminal went away, 2 when the recording, the terminal or the cast cannot be used. `cast`,
// when there is one, gets the run once the recording has been read.
int replay_in_terminal(const CommandLine& cl, terminal::Cast* cast);

}  // namespace shell
