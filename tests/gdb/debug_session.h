// What the GDB tests drive: `vistrel-sim run ... --gdb 0` as a child process,
// gdb-multiarch in batch mode against it, and a raw client of the protocol.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "support/sim_run.h"

namespace vistrel::test {

// vistrel-sim under its GDB server on a free port.
class SimUnderDebugger : public SimRun {
 public:
  explicit SimUnderDebugger(const std::string& arguments)
      : SimRun(arguments + " --gdb 0"), port_(port_after(kGdbSays)) {}

  int port() const { return port_; }  // 0: the server did not come up

 private:
  int port_ = 0;
};

// What gdb-multiarch is run with besides its commands: an image alone, or
// with settings for its scripts.
struct GdbSetting {
  GdbSetting(std::string image_path = VISTREL_ELF, std::string variables = "")  // NOLINT: an image converts
      : image(std::move(image_path)), environment(std::move(variables)) {}
  std::string image;        // whose symbols it reads
  std::string environment;  // NAME=value ... for its scripts
};

// Runs gdb-multiarch in batch mode with the image's symbols, connected to
// `port`, one command per entry; its console output.
std::string run_gdb(int port, const std::vector<std::string>& commands, const GdbSetting& setting = {});

// Configures the firmware-debug preset in `directory` and builds the
// demonstration there; the image's path, or "" with what the build said in
// `failure`.
std::string build_debug_image(const std::string& directory, std::string& failure);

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
