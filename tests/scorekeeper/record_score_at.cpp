// record-score with the directory of its tables named on the command line, for the tests: the
// same set-up of the process and the same request, in a directory that a test made.
#include "scorekeeper/writer.h"

int main(int argc, char** argv) {
  scorekeeper::harden_process();
  if (argc != 2) return static_cast<int>(storage::WriterStatus::usage);
  return static_cast<int>(scorekeeper::write_request(0, argv[1]));
}
