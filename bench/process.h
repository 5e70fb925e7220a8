// A program run as a child process of the bench, measured as a user sees it:
// wall time from start to exit, exit status, and the child's own peak
// resident memory.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace vistrel::bench {

struct Finished {
  int exit_status = -1;  // -1: ended by a signal
  double seconds = 0;    // wall time from start to exit
  long peak_kib = 0;     // peak resident memory of the child
};

class Child {
 public:
  // Starts argv[0], looked up on PATH, with standard input from /dev/null
  // and standard output and error to the files named ("" for /dev/null);
  // throws std::runtime_error when it cannot be started.
  Child(const std::vector<std::string>& argv, const std::string& out, const std::string& err);
  ~Child();  // a child still running is killed
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool running();
  Finished wait();
  void terminate();

 private:
  bool reap(int options);

  pid_t pid_ = -1;
  std::chrono::steady_clock::time_point started_;
  bool done_ = false;
  Finished finished_;
};

Finished run_to_end(const std::vector<std::string>& argv, const std::string& out = "", const std::string& err = "");
bool on_path(const std::string& program);
std::string read_text(const std::string& path);

}  // namespace vistrel::bench
