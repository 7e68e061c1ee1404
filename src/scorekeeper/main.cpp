// record-score: inserts one result into a machine-wide high-score table. Installed setgid
// games (never setuid); the game passes the class and the entry on standard input.
#include <cstdio>

#include "writer.h"

int main(int argc, char**) {
  scorekeeper::harden_process();
  if (argc > 1) {
    std::fputs("record-score: takes no arguments; the game passes the result on standard input\n", stderr);
    return static_cast<int>(storage::WriterStatus::usage);
  }
  return static_cast<int>(scorekeeper::write_request(0, SUMGRID_SCORE_DIR));
}
