// What the GDB tests drive: `vistrel-sim run ... --gdb 0` as a child process,
// gdb-multiarch in batch mode against it, and a raw client of the protocol.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace vistrel::test {

bool gdb_available();

// vistrel-sim under its GDB server on a free port, its output in a file.
class SimUnderDebugger {
 public:
  explicit SimUnderDebugger(const std::string& arguments);
  ~SimUnderDebugger();
  SimUnderDebugger(const SimUnderDebugger&) = delete;
  SimUnderDebugger& operator=(const SimUnderDebugger&) = delete;

  int port() const { return port_; }  // 0: the server did not come up
  // Waits for the run to end; the exit status, or -1 when it did not end in
  // a minute (it is then killed).
  int wait();
  std::string output() const;

 private:
  std::string log_;
  pid_t pid_ = -1;
  int port_ = 0;
};

// Runs gdb-multiarch in batch mode with the symbols of `image` (by default
// the demonstration's), connected to `port`, one command per entry; its
// console output.
std::string run_gdb(int port, const std::vector<std::string>& commands, const std::string& image = VISTREL_ELF);

// A client that speaks the protocol by hand.
class RawClient {
 public:
  explicit RawClient(int port);
  ~RawClient();
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  void send(const std::string& bytes);
  // "$body#cc" with its checksum.
  static std::string packet(const std::string& body);
  // What arrives until `bytes` have come in or the connection falls quiet.
  std::string receive(std::size_t bytes);
  // The next reply packet's body; acknowledgements skipped, console packets
  // kept in console().
  std::string reply();
  const std::string& console() const { return console_; }
  void close();

 private:
  bool fill();  // one read of what has come, false when nothing did

  int fd_ = -1;
  std::string buffered_;
  std::string console_;
};

}  // namespace vistrel::test
