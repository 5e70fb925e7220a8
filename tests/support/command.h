// Runs the vistrel-sim command as a user would, for tests of what it prints
// and the status it exits with.
#pragma once

#include <string>

namespace vistrel::test {

struct CommandResult {
  int status = -1;     // the exit status, -1 if the command did not exit normally
  std::string output;  // standard output and standard error, interleaved
};

// Runs `vistrel-sim ARGUMENTS` through the shell.
CommandResult run_sim(const std::string& arguments);

}  // namespace vistrel::test
