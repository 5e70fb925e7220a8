/*
 * Spawns a program with its standard streams redirected, follows it by pid, and records its wall
 * time, exit status and peak memory when it is collected. Polling, waiting and destruction of a
 * child all go through reap, which fills in the result and sets the flag that stops further
 * signals and waits. Two small helpers search PATH and read a whole file.
 */
#include "process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace vistrel::bench {

namespace {

const char* or_null_device(const std::string& path) { return path.empty() ? "/dev/null" : path.c_str(); }

}  // namespace

Child::Child(const std::vector<std::string>& argv, const std::string& out, const std::string& err) {
  // The extra null element ends the array as exec requires; the pointers borrow from argv, which
  // outlives the spawn call.
  std::vector<char*> args(argv.size() + 1, nullptr);
  std::transform(argv.begin(), argv.end(), args.begin(),
                 [](const std::string& arg) { return const_cast<char*>(arg.c_str()); });

  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, 1, or_null_device(out), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&files, 2, or_null_device(err), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  started_ = std::chrono::steady_clock::now();
  const int failed = posix_spawnp(&pid_, args[0], &files, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  // posix_spawnp returns the error number, so that is what strerror gets. Throwing here also means
  // the destructor does not run, so no signal goes to a pid that was never set.
  if (failed != 0) throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(failed));
}

Child::~Child() {
  // Once a child has been reaped, the system may give its pid to another process, so a signal may
  // be sent only before that.
  if (!done_) {
    kill(pid_, SIGKILL);
    reap(0);
  }
}

// wait4 rather than getrusage(RUSAGE_CHILDREN): the same ru_maxrss, but of
// this child alone, not the largest of all children the bench has waited for.
bool Child::reap(int options) {
  int status = 0;
  rusage usage{};
  pid_t got = 0;
  do got = wait4(pid_, &status, options, &usage);
  while (got < 0 && errno == EINTR);
  // With WNOHANG, wait4 returns 0 while the child still runs; finished_ then stays untouched.
  if (got != pid_) return false;
  finished_.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
  finished_.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  finished_.peak_kib = usage.ru_maxrss;
  done_ = true;
  return true;
}

bool Child::running() { return !done_ && !reap(WNOHANG); }

Finished Child::wait() {
  if (!done_) reap(0);
  return finished_;
}

void Child::terminate() {
  if (!done_) kill(pid_, SIGTERM);
}

Finished run_to_end(const std::vector<std::string>& argv, const std::string& out, const std::string& err) {
  return Child(argv, out, err).wait();
}

bool on_path(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':'))
    if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
  return false;
}

std::string read_text(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace vistrel::bench
