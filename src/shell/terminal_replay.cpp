#include "terminal_replay.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>

#include "replay/replayer.h"
#include "terminal/signals.h"
#include "terminal/terminal.h"

namespace shell {

int replay_in_terminal(const CommandLine& cl, terminal::Cast* cast) {
  const std::string file = *cl.replay;
  auto parsed = replay::read_recording(file);
  if (!parsed.recording) {
    std::fprintf(stderr, "sumgrid: %s: %s\n", file.c_str(), parsed.problem.c_str());
    return 2;
  }
  terminal::Options options;
  options.cast = cast;
  options.mouse = false;  // the keys of a replay are Space and Esc; the terminal keeps its selection
  const char* no_color = std::getenv("NO_COLOR");
  options.colour = !(no_color && *no_color);
  options.reader = parsed.recording->header.reader;

  console::Screen screen;
  std::optional<terminal::Terminal> term;
  try {
    term.emplace(screen, stdin, stdout, nullptr, options);
  } catch (const terminal::StartError& e) {
    std::fprintf(stderr, "sumgrid: %s\n", e.what());
    return 2;
  }
  replay::Outcome out;
  try {
    out = replay::run_replay(*parsed.recording, screen, replay::Pace{&*term, cl.speed});
  } catch (const replay::Interrupted&) {
    term->restore();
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
