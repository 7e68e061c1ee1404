#pragma once
// The command line of a test, as main() would hand it over: the program's name, then args.
#include <string>
#include <vector>

#include "shell/command_line.h"

namespace shell_test {

inline shell::CommandLine parse(std::vector<std::string> args) {
  args.insert(args.begin(), "sumgrid");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return shell::parse_command_line(static_cast<int>(args.size()), argv.data());
}

}  // namespace shell_test
