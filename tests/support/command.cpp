#include "support/command.h"

#include <sys/wait.h>

#include <cstdio>

namespace vistrel::test {

CommandResult run_sim(const std::string& arguments) {
  CommandResult result;
  const std::string line = std::string(VISTREL_SIM) + " " + arguments + " 2>&1";
  FILE* pipe = popen(line.c_str(), "r");
  if (!pipe) return result;
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) result.output.append(buffer, got);
  const int status = pclose(pipe);
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  return result;
}

}  // namespace vistrel::test
