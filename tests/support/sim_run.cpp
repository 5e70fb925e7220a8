#include "sim_run.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <thread>

extern char** environ;

namespace vistrel::test {

namespace {

using namespace std::chrono_literals;

// Bounds that only keep a broken run from hanging the suite.
constexpr auto kStartBound = 30s;
constexpr auto kRunBound = 60s;

// The port of the "ADDRESS:PORT" after `said` in its line of `text`, 0 for none.
int port_in(const std::string& text, const std::string& said) {
  const std::size_t from = text.find(said) + said.size();
  const std::string address = text.substr(from, text.find_first_of(" \n", from) - from);
  const std::size_t colon = address.rfind(':');
  if (colon == std::string::npos) return 0;
  int port = 0;
  for (std::size_t i = colon + 1; i < address.size() && std::isdigit(static_cast<unsigned char>(address[i])); ++i)
    port = port * 10 + (address[i] - '0');
  return port;
}

}  // namespace

SimRun::SimRun(const std::string& arguments) {
  char name[] = "/tmp/vistrel-run-XXXXXX";
  const int fd = mkstemp(name);
  if (fd >= 0) ::close(fd);
  log_ = name;
  const std::string line = "exec " + std::string(VISTREL_SIM) + " run " + arguments + " > " + log_ + " 2>&1";
  const char* argv[] = {"/bin/sh", "-c", line.c_str(), nullptr};
  if (posix_spawn(&pid_, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = -1;
}

SimRun::~SimRun() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  std::remove(log_.c_str());
}

int SimRun::port_after(const std::string& said) {
  const auto deadline = std::chrono::steady_clock::now() + kStartBound;
  while (pid_ > 0 && std::chrono::steady_clock::now() < deadline) {
    // the whole line, so that a port half written is not taken
    const std::string text = output();
    const std::size_t at = text.find(said);
    if (at != std::string::npos && text.find('\n', at) != std::string::npos) return port_in(text, said);
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      return 0;
    }
    std::this_thread::sleep_for(10ms);
  }
  return 0;
}

int SimRun::wait() {
  const auto deadline = std::chrono::steady_clock::now() + kRunBound;
  while (pid_ > 0) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    if (std::chrono::steady_clock::now() > deadline) break;
    std::this_thread::sleep_for(10ms);
  }
  return -1;
}

void SimRun::signal(int number) {
  if (pid_ > 0) kill(pid_, number);
}

std::string SimRun::output() const {
  std::ifstream file(log_, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

}  // namespace vistrel::test
