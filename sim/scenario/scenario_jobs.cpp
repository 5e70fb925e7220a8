#include "scenario_jobs.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

extern char** environ;

namespace vistrel::scenario {

namespace {

struct CloseFile {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using TemporaryFile = std::unique_ptr<std::FILE, CloseFile>;

struct Running {
  // cppcheck-suppress unusedStructMember ; read through the map of running children
  std::size_t index;
  TemporaryFile errors;
};

std::string contents(std::FILE* file) {
  std::string text;
  std::rewind(file);
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
  return text;
}

// The child's standard error goes to `errors`, its output nowhere.
pid_t start(const std::vector<std::string>& command, std::FILE* errors) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fileno(errors), STDERR_FILENO);
  std::vector<char*> argv;
  argv.reserve(command.size() + 1);
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return error == 0 ? pid : -1;
}

}  // namespace

void run_jobs(const std::vector<std::vector<std::string>>& commands, unsigned at_once,
              const std::function<void(std::size_t, const JobResult&)>& done) {
  std::map<pid_t, Running> running;
  std::vector<std::optional<JobResult>> results(commands.size());
  std::size_t next = 0, reported = 0;
  while (reported < commands.size()) {
    while (next < commands.size() && running.size() < std::max(at_once, 1u)) {
      TemporaryFile errors(std::tmpfile());
      if (!errors) throw std::runtime_error("no temporary file for a scenario's messages");
      const pid_t pid = start(commands[next], errors.get());
      if (pid < 0) {
        results[next] = JobResult{-1, commands[next][0] + " could not be started"};
      } else {
        running.emplace(pid, Running{next, std::move(errors)});
      }
      ++next;
    }
    if (!running.empty()) {
      int status = 0;
      const pid_t pid = waitpid(-1, &status, 0);
      const auto found = running.find(pid);
      if (found == running.end()) continue;
      results[found->second.index] =
          JobResult{WIFEXITED(status) ? WEXITSTATUS(status) : -1, contents(found->second.errors.get())};
      running.erase(found);
    }
    for (; reported < commands.size() && results[reported]; ++reported) done(reported, *results[reported]);
  }
}

}  // namespace vistrel::scenario
