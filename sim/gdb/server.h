// Serves the GDB remote protocol for runs of the rig on one TCP address.
//
// The core waits at the reset vector until the debugger lets it go. It runs
// in slices of emulated time, and between slices the server looks for the
// debugger's interrupt; time stands still while the core is halted. A run
// that reaches its end (the idle loop, the quiet or time limit, a fault)
// halts there and says why on the debugger's console. Once the debugger
// detaches or goes away, the run goes on to its end by itself.
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "commands.h"
#include "packet_decoder.h"
#include "rig/rig.h"
#include "socket.h"
#include "view/frame_log.h"

namespace vistrel::gdb {

class Server {
 public:
  // Listens on `address` at `port` (0: any free port).
  Server(const std::string& address, int port);
  ~Server();

  // "address:port", the port as bound.
  const std::string& where() const { return where_; }

  // Serves one run of `rig` from power-on, until `until` or the run's end.
  rig::RunEnd serve(rig::Rig& rig, board::Picoseconds until, board::Picoseconds quiet);
  // The last run ended because the debugger asked for the board and the
  // module from power-on: the next run is served on the same connection.
  bool reset_requested() const { return reset_requested_; }

 private:
  struct FrameText {
    std::ostringstream text;
    view::FrameLog log;
  };

  void take_input(int timeout_ms);
  void handle(const Input& input);
  void handle_packet(const std::string& packet);
  void run_slice();
  void step();
  void report_stop(const std::string& reply, const std::string& console = "");
  void report_halt();
  void report_end();
  void send_packet(const std::string& body);
  void send_console(const std::string& text);
  void let_go();

  std::unique_ptr<Listener> listener_;
  std::string where_;
  Connection connection_;
  PacketDecoder decoder_;
  bool ack_mode_ = true;
  std::string last_sent_;
  std::deque<Input> pending_;  // what came while the core ran

  // the run being served
  rig::Rig* rig_ = nullptr;
  std::optional<Commands> commands_;
  std::unique_ptr<FrameText> frames_;
  std::vector<std::uint8_t> flash_;  // kept across a reset, as the silicon keeps it
  board::Picoseconds until_ = 0;
  board::Picoseconds quiet_ = 0;
  bool running_ = false;
  bool over_ = false;  // killed or reset: nothing more happens in this run
  bool reset_requested_ = false;
  std::optional<rig::RunEnd> ended_;
  std::string stop_reply_;
};

}  // namespace vistrel::gdb
