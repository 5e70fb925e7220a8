// vistrel-sim run as a child process, for the tests that talk to it while it
// runs (its GDB server, its web page): started with its output in a file,
// the addresses it prints waited for, and ended when the test is done.
#pragma once

#include <sys/types.h>

#include <string>

namespace vistrel::test {

// What vistrel-sim prints before the address of its GDB server and of its page.
inline constexpr const char* kGdbSays = "waiting for GDB on ";
inline constexpr const char* kWebSays = "the board's page is on http://";

class SimRun {
 public:
  // Runs `vistrel-sim run ARGUMENTS`.
  explicit SimRun(const std::string& arguments);
  ~SimRun();  // kills a run still going
  SimRun(const SimRun&) = delete;
  SimRun& operator=(const SimRun&) = delete;

  // The port of the address printed after `said` ("said 127.0.0.1:3333",
  // "said http://127.0.0.1:8080/"), waited for; 0 when the run ended or
  // printed none in time.
  int port_after(const std::string& said);
  // Waits for the run to end; the exit status, or -1 when it did not end in
  // a minute (it is then killed).
  int wait();
  void signal(int number);  // sends the signal to the run
  std::string output() const;

 private:
  std::string log_;
  pid_t pid_ = -1;
};

}  // namespace vistrel::test
