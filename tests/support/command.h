// Runs commands as a user would, for tests of what they print and the status
// they exit with.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vistrel::test {

struct CommandResult {
  int status = -1;     // the exit status, -1 if the command did not exit normally
  std::string output;  // standard output
  std::string errors;  // standard error
};

// A directory of this test process's own (CTest runs tests side by side),
// named after `name` and the process, removed with everything in it when the
// process ends.
const std::filesystem::path& process_directory(const std::string& name);

// Runs the shell command `line`, in `directory` if given.
CommandResult run_shell(const std::string& line, const std::filesystem::path& directory = {});

// Runs `vistrel-sim ARGUMENTS` through the shell, in `directory` if given.
CommandResult run_sim(const std::string& arguments, const std::filesystem::path& directory = {});

// A run of vistrel-sim and what it must come to.
struct CommandCase {
  const char* name;
  std::string arguments;
  int status;
  std::vector<std::string> said;  // each must appear in what the command prints
};

// Runs each case in `directory` and checks its status and what it printed.
void expect_command_cases(const std::vector<CommandCase>& cases, const std::filesystem::path& directory = {});

}  // namespace vistrel::test
