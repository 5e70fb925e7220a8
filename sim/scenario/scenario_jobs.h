// Runs commands as child processes, up to a number at once, and hands each
// one's result on in the order the commands were given, whatever order they
// end in.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace vistrel::scenario {

struct JobResult {
  int status = -1;     // the exit status; -1 when the program could not be started or was killed
  std::string errors;  // what it wrote on standard error
};

// Each command is a program and its arguments, run as given (no shell);
// its standard output is discarded. `done` sees each result in order.
void run_jobs(const std::vector<std::vector<std::string>>& commands, unsigned at_once,
              const std::function<void(std::size_t, const JobResult&)>& done);

}  // namespace vistrel::scenario
