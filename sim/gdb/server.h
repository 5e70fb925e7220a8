// Serves the GDB remote protocol for runs of the rig on one TCP address.
//
// The core waits at the reset vector until the debugger lets it go. It runs
// in slices of emulated time, and between slices the server looks for the
// debugger's interrupt; time stands still while the core is halted. A run
// that reaches its end (the idle loop, the quiet or time limit, a fault)
// halts there and says why on the debugger's console. Once the debugger
// detaches or goes away, the run goes on to its end by itself, and another
// debugger may connect to it meanwhile. A connection that goes without a
// word leaves the core waiting for the next.
//
// Or the server shares the core with a driver that runs it itself (the web
// page's run, see docs/web.md): the driver runs the slices, and between them
// asks the server what the debugger wants of the core; it tells the server
// when it halts the core itself, so that a debugger waiting for a stop gets
// one.
#pragma once

#include <deque>
#include <functional>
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

// Why a check that watches the run has ended it; empty while none has.
using EndedBy = std::function<std::string()>;

class Server {
 public:
  // Listens on `address` at `port` (0: any free port). A debugger that does
  // not come, or says nothing while the core is halted, for `timeout_ms` of
  // host time (-1: for ever) is not waited for: the run goes on without it.
  Server(const std::string& address, int port, int timeout_ms = -1);
  ~Server();

  // "address:port", the port as bound.
  const std::string& where() const { return where_; }
  // Whether the address reaches beyond this machine.
  bool beyond_loopback() const { return listener_->beyond_loopback(); }

  // Serves one run of `rig` from power-on, until `until` or the run's end.
  rig::RunEnd serve(rig::Rig& rig, board::Picoseconds until, board::Picoseconds quiet, EndedBy ended_by = {});
  // The last run ended because the debugger asked for the board and the
  // module from power-on: the next run is served on the same connection.
  bool reset_requested() const { return reset_requested_; }
  // Where the core was when the run reached its end, whatever the debugger
  // wrote to the PC after it; none if the run did not reach it under the server.
  const std::optional<std::uint32_t>& end_pc() const { return end_pc_; }

  // What the debugger asked of a shared core, the last thing it asked.
  struct Wish {
    enum class Kind {
      None,
      Run,      // continue: the core runs, whoever halted it
      Release,  // detached or gone: the debugger's own halt ends
      Halt,     // an interrupt, a step, a connection: the core stays halted
      End,      // killed, or a step met a fault: the run is over
      Reset,    // the board and the module from power-on
    };
    Kind kind = Kind::None;
    std::string why;  // a halt's or an end's reason, for the driver to show
  };
  // Starts a run of `rig` for the driver, its core halted at the reset
  // vector for a debugger; a debugger waiting for a stop across a restart is
  // told the core is there.
  void share(rig::Rig& rig);
  // Answers what the debugger sent, waiting up to `wait_ms` for it or for a
  // debugger to connect; `core_runs`: whether the driver is running the core.
  Wish poll(int wait_ms, bool core_runs);
  // The driver's slice halted at a breakpoint or a watchpoint: a debugger
  // waiting is told; why, for the driver to show.
  std::string point_hit();
  // The driver halted the core itself: a debugger waiting for a stop gets it
  // as from an interrupt.
  void halted_by_driver();
  // The driver's run has come to its end, for `why`.
  void run_ended(rig::RunEnd end, const std::string& why);

 private:
  struct FrameText {
    std::ostringstream text;
    view::FrameLog log;
  };

  void start(rig::Rig& rig, board::Picoseconds until, board::Picoseconds quiet, EndedBy ended_by);
  bool take_input(int timeout_ms);
  void serve_client();
  void await_client();
  void run_alone();
  void client_gone();
  void handle(const Input& input);
  void handle_packet(const std::string& packet);
  void run_slice();
  void step();
  void end_run(rig::RunEnd end, const std::string& why = "");
  void wish(Wish::Kind kind, const std::string& why = "");
  void report_stop(const std::string& reply, const std::string& console = "");
  void report_halt();
  void report_end();
  void send_packet(const std::string& body);
  void send_console(const std::string& text);

  std::unique_ptr<Listener> listener_;
  std::string where_;
  int timeout_ms_;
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
  bool talked_ = false;       // the debugger connected has sent a packet
  bool released_ = false;     // the run goes on by itself: its debugger has gone, or none came
  bool shared_ = false;       // a driver runs the core; the server answers between its slices
  bool driver_runs_ = false;  // the driver is running the shared core
  Wish wish_;                 // what the debugger asked of the shared core since the last poll
  EndedBy ended_by_;
  std::optional<rig::RunEnd> ended_;
  std::string ended_why_;  // what ended a run that a check or the driver ended
  std::optional<std::uint32_t> end_pc_;
  std::string stop_reply_;
};

}  // namespace vistrel::gdb
