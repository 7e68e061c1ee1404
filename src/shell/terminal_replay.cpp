/*
 * Loads a recording, replays it on the terminal and turns the outcome into an exit status. It is 0
 * when the replay matched, 2 when the recording is unusable or no terminal starts, and 1 when the
 * replay diverged or broke off. The recording is checked before the terminal is taken over.
 */
#include "terminal_replay.h"

#include <cstdio>
#include <exception>
#include <string>

#include "replay/replayer.h"
#include "start_terminal.h"
#include "terminal/signals.h"
#include "terminal/terminal.h"

namespace shell {

int replay_in_terminal(const CommandLine& cl, terminal::Cast* cast) {
  const std::string file = *cl.replay;
  const replay::RecordingFile recording(file, [] { return terminal::quit_signal() != 0; });
  // Tested before problem(), so a quit signal during loading is not reported as a bad file.
  if (int sig = terminal::quit_signal()) terminal::reraise(sig);
  if (!recording.problem().empty()) {
    std::fprintf(stderr, "sumgrid: %s: %s\n", file.c_str(), recording.problem().c_str());
    return 2;
  }
  terminal::Options options;
  options.cast = cast;
  options.mouse = false;  // the keys of a replay are Space and Esc; the terminal keeps its selection
  options.reader = recording.header().reader;
  console::Screen screen;
  const auto term = start_terminal(screen, options);
  if (!term) return 2;
  replay::ReplayEnd out;
  try {
    out = replay::run_replay(recording, screen, replay::Pace{&*term, cl.speed, nullptr, cl.comfort || recording.header().comfort});
  } catch (const replay::Refused& e) {
    // Restored before printing, so the message reaches the user's ordinary screen.
    term->restore();
    std::fprintf(stderr, "sumgrid: %s: %s\n", file.c_str(), e.what());
    return 2;
  } catch (const replay::Interrupted&) {
    term->restore();
    // Without a pending signal, the interruption is put down to a lost terminal.
    if (int sig = terminal::quit_signal()) terminal::reraise(sig);
    std::fputs("sumgrid: the terminal has gone away\n", stderr);
    return 1;
  } catch (const std::exception& e) {
    term->restore();
    std::fprintf(stderr, "sumgrid: %s\n", e.what());
    return 1;
  }
  term->restore();
  if (!out.same) {
    std::fprintf(stderr, "sumgrid: %s: the replay went another way: %s\n", file.c_str(), out.difference.c_str());
    return 1;
  }
  return 0;
}

}  // namespace shell
