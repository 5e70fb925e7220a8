// Runs commands as a user would, for tests of what they print and the status
// they exit with.
#pragma once

#include <filesystem>
#include <string>

namespace vistrel::test {

struct CommandResult {
  int status = -1;     // the exit status, -1 if the command did not exit normally
  std::string output;  // standard output
  std::string errors;  // standard error
};

// Runs the shell command `line`, in `directory` if given.
CommandResult run_shell(const std::string& line, const std::filesystem::path& directory = {});

// Runs `vistrel-sim ARGUMENTS` through the shell, in `directory` if given.
CommandResult run_sim(const std::string& arguments, const std::filesystem::path& directory = {});

}  // namespace vistrel::test
