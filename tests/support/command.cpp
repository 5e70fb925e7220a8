#include "support/command.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <memory>

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <iterator>

namespace vistrel::test {

const std::filesystem::path& process_directory(const std::string& name) {
  struct Directory {
    std::filesystem::path path;
    explicit Directory(std::filesystem::path where) : path(std::move(where)) { std::filesystem::create_directories(path); }
    ~Directory() {
      std::error_code error;
      std::filesystem::remove_all(path, error);
    }
    Directory(const Directory&) = delete;
    Directory& operator=(const Directory&) = delete;
  };
  static std::map<std::string, std::unique_ptr<Directory>> directories;
  auto& directory = directories[name];
  if (!directory)
    directory = std::make_unique<Directory>(std::filesystem::temp_directory_path() /
                                            (name + "-" + std::to_string(::getpid())));
  return directory->path;
}

CommandResult run_shell(const std::string& line, const std::filesystem::path& directory) {
  CommandResult result;
  // a file of each command's own: a test may run commands side by side
  static std::atomic<unsigned> commands{0};
  const std::filesystem::path errors =
      std::filesystem::temp_directory_path() /
      ("vistrel-command-" + std::to_string(::getpid()) + "-" + std::to_string(commands++) + ".stderr");
  const std::string cd = directory.empty() ? "" : "cd '" + directory.string() + "' && ";
  FILE* pipe = popen((cd + "{ " + line + "; } 2> '" + errors.string() + "'").c_str(), "r");
  if (!pipe) return result;
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) result.output.append(buffer, got);
  const int status = pclose(pipe);
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  std::ifstream in(errors, std::ios::binary);
  result.errors.assign(std::istreambuf_iterator<char>(in), {});
  std::filesystem::remove(errors);
  return result;
}

CommandResult run_sim(const std::string& arguments, const std::filesystem::path& directory) {
  return run_shell(std::string(VISTREL_SIM) + " " + arguments, directory);
}

void expect_command_cases(const std::vector<CommandCase>& cases, const std::filesystem::path& directory) {
  for (const CommandCase& c : cases) {
    SCOPED_TRACE(c.name);
    const CommandResult result = run_sim(c.arguments, directory);
    const std::string said = result.output + result.errors;
    EXPECT_EQ(result.status, c.status) << said;
    for (const std::string& text : c.said) EXPECT_NE(said.find(text), std::string::npos) << text << "\n" << said;
  }
}

}  // namespace vistrel::test
