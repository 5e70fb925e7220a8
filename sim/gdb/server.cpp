#include "server.h"

#include <cstdio>
#include <utility>

#include "monitor.h"
#include "packet.h"

namespace vistrel::gdb {

namespace {

using board::Picoseconds;

// How much emulated time runs between looks for the debugger's interrupt.
constexpr Picoseconds kSlice = board::millis(1);
// Packets that came while the core ran and wait for it to halt; more are dropped.
constexpr std::size_t kMaxPending = 16;

// Signals as the debugger numbers them.
constexpr int kSigint = 2, kSigtrap = 5, kSigsegv = 11;

// Builds a stop reply: signal 5 gives "T05thread:1;", and a detail goes in between, as in
// "T05watch:20000010;thread:1;".
std::string stop(int signal, const std::string& detail = "") {
  char text[8];
  std::snprintf(text, sizeof text, "T%02x", signal);
  return text + detail + "thread:1;";
}

const char* watch_name(board::WatchKind kind) {
  switch (kind) {
    case board::WatchKind::Write:
      return "watch";
    case board::WatchKind::Read:
      return "rwatch";
    case board::WatchKind::Access:
      return "awatch";
  }
  return "watch";
}

}  // namespace

Server::Server(const std::string& address, int port, int timeout_ms)
    : listener_(std::make_unique<Listener>(address, port)), where_(listener_->where()), timeout_ms_(timeout_ms) {}

Server::~Server() = default;

rig::RunEnd Server::serve(rig::Rig& rig, Picoseconds until, Picoseconds quiet, EndedBy ended_by) {
  start(rig, until, quiet, std::move(ended_by));
  while (!over_) {
    // The connection is tested first, so a debugger can still inspect the core after the run has
    // ended; serve returns once it leaves. The end is tested before released_, so a finished run
    // does not wait for a new client.
    if (connection_.open()) {
      serve_client();
    } else if (ended_) {
      break;
    } else if (!released_) {
      await_client();
    } else {
      run_alone();
    }
  }
  // A kill or a reset can stop the loop before the run has reached an end of its own; that counts
  // as Halted.
  return ended_.value_or(rig::RunEnd::Halted);
}

// A run from power-on, its core halted at the reset vector.
void Server::start(rig::Rig& rig, Picoseconds until, Picoseconds quiet, EndedBy ended_by) {
  rig_ = &rig;
  board::Board& board = rig.board();
  frames_ = std::make_unique<FrameText>();
  frames_->log.add_output(frames_->text);
  rig.add_frame_sink(frames_->log);
  commands_.emplace(board, frames_->text);
  if (!flash_.empty()) {
    board.debug_write(board::Board::kFlashBase, flash_);
    board.enter_reset();
  }
  until_ = until;
  quiet_ = quiet;
  ended_by_ = std::move(ended_by);
  running_ = over_ = reset_requested_ = released_ = false;
  talked_ = connection_.open();  // served again after a reset
  ended_.reset();
  ended_why_.clear();
  end_pc_.reset();
  wish_ = {};
  board.halt();
  stop_reply_ = stop(kSigtrap);
}

void Server::serve_client() {
  if (running_) {
    run_slice();
  } else if (!pending_.empty()) {
    const Input input = std::move(pending_.front());
    pending_.pop_front();
    handle(input);
  } else if (!take_input(timeout_ms_) && connection_.open()) {
    std::fflush(stdout);  // after every whole line of the log
    std::fprintf(stderr, "vistrel-sim: the debugger said nothing for %g s: the run goes on without it\n",
                 timeout_ms_ / 1000.0);
    connection_.close();
  }
  if (!connection_.open()) client_gone();
}

// The core waits at the reset vector for a debugger to continue it.
void Server::await_client() {
  connection_ = listener_->accept(timeout_ms_);
  talked_ = false;
  if (connection_.open()) return;
  std::fflush(stdout);  // after every whole line of the log
  std::fprintf(stderr, "vistrel-sim: no debugger came in %g s: the run goes on without one\n", timeout_ms_ / 1000.0);
  released_ = true;
}

// The run goes on by itself; a debugger that connects meanwhile finds the
// core halted where it is.
void Server::run_alone() {
  // A zero timeout only looks for a waiting client, so the run is not held up between slices.
  connection_ = listener_->accept(0);
  talked_ = false;
  if (!connection_.open()) {
    running_ = true;
    run_slice();
    return;
  }
  running_ = false;
  rig_->board().halt();
  // This stop is not sent: the new debugger has not asked yet and gets it as the answer to '?'.
  stop_reply_ = stop(kSigint);
}

// Nothing of the debugger's stays in the board. One that spoke has let the
// run go; one that went without a word leaves it waiting for the next.
void Server::client_gone() {
  rig_->board().clear_breakpoints_and_watchpoints();
  pending_.clear();
  // A half-received packet or acknowledgements switched off must not carry over to the next
  // connection, which starts the protocol afresh.
  decoder_ = PacketDecoder();
  ack_mode_ = true;
  last_sent_.clear();
  running_ = false;
  if (talked_) released_ = true;
}

// Whether anything came in time.
bool Server::take_input(int timeout_ms) {
  std::string bytes;
  connection_.receive(bytes, timeout_ms);
  for (const char byte : bytes)
    if (auto input = decoder_.take(byte)) {
      if (!running_) {
        handle(*input);
      } else if (input->kind == Input::Kind::Interrupt) {
        report_stop(stop(kSigint));
        wish(Wish::Kind::Halt, "the debugger's interrupt");
      } else if (pending_.size() < kMaxPending) {
        pending_.push_back(std::move(*input));
      }
    }
  return !bytes.empty();
}

void Server::handle(const Input& input) {
  switch (input.kind) {
    case Input::Kind::Packet:
      talked_ = true;
      if (ack_mode_) connection_.send("+");
      handle_packet(input.body);
      return;
    case Input::Kind::BadChecksum:
      if (ack_mode_) connection_.send("-");
      return;
    case Input::Kind::Oversized:
      if (ack_mode_) connection_.send("+");
      send_packet(kMalformed);
      return;
    case Input::Kind::Nack:
      if (ack_mode_ && !last_sent_.empty()) connection_.send(last_sent_);
      return;
    case Input::Kind::Interrupt:
      // a shared core may run without the debugger's continue: it halts,
      // with no stop to report to a debugger that waits for none
      if (shared_ && driver_runs_) {
        rig_->board().halt();
        stop_reply_ = stop(kSigint);
        wish(Wish::Kind::Halt, "the debugger's interrupt");
      }
      return;
    case Input::Kind::Ack:
      return;
  }
}

void Server::handle_packet(const std::string& packet) {
  const Answer answer = commands_->answer(packet, stop_reply_);
  if (!answer.console.empty()) send_console(answer.console);
  if (answer.reply) send_packet(*answer.reply);
  if (answer.ack_mode_ends) ack_mode_ = false;
  switch (answer.then) {
    case Answer::Then::Nothing:
      return;
    case Answer::Then::Continue:
      if (ended_) {
        report_end();
      } else {
        running_ = true;
        wish(Wish::Kind::Run);
      }
      return;
    case Answer::Then::Step:
      step();
      return;
    case Answer::Then::Detach:
      connection_.close();
      return;
    case Answer::Then::Kill:
      over_ = true;
      connection_.close();
      if (shared_) {
        ended_ = rig::RunEnd::Halted;
        ended_why_ = "the debugger killed the run";
        wish(Wish::Kind::End, ended_why_);
      }
      return;
    case Answer::Then::Reset:
      flash_ = rig_->board().flash();
      reset_requested_ = over_ = true;
      wish(Wish::Kind::Reset);
      return;
  }
}

void Server::run_slice() {
  const board::Board& board = rig_->board();
  const rig::RunEnd end = rig_->run(std::min(until_, board.now() + kSlice), quiet_);
  const std::string ended_by = ended_by_ ? ended_by_() : "";
  if (end == rig::RunEnd::Halted && ended_by.empty()) {
    report_halt();
  } else if (end == rig::RunEnd::TimeLimit && board.now() < until_) {
    take_input(0);
  } else {
    end_run(end, ended_by);
  }
}

void Server::end_run(rig::RunEnd end, const std::string& why) {
  ended_ = end;
  ended_why_ = why;
  end_pc_ = rig_->board().pc();
  report_end();
  if (shared_) wish(Wish::Kind::End, rig::describe(end));
}

void Server::wish(Wish::Kind kind, const std::string& why) { wish_ = {kind, why}; }

void Server::step() {
  if (ended_) {
    report_end();
    return;
  }
  const board::Board& board = rig_->board();
  const board::StopReason reason = rig_->board().step();
  // the driver of a shared core lets an idle firmware's time pass: a step there is a step
  if (shared_ && reason != board::StopReason::Fault) {
    report_halt();
    wish(Wish::Kind::Halt, "the debugger's step, at " + board.where(board.pc()));
    return;
  }
  switch (reason) {
    case board::StopReason::Halted:
      if (const std::string ended_by = ended_by_ ? ended_by_() : ""; !ended_by.empty()) {
        end_run(rig::RunEnd::Halted, ended_by);
      } else {
        report_halt();
      }
      return;
    case board::StopReason::Idle:
      end_run(rig::RunEnd::Idle);
      return;
    case board::StopReason::Fault:
      end_run(rig::RunEnd::Fault);
      return;
    case board::StopReason::Returned:
    case board::StopReason::TimeLimit:
      report_stop(stop(kSigtrap));
      return;
  }
}

// A breakpoint, or a watchpoint after the instruction that made the access.
void Server::report_halt() {
  // For a write to 0x20000010 the detail is "watch:20000010;". The longest one takes 16
  // characters, which fits the buffer.
  const auto& hit = rig_->board().watch_hit();
  if (!hit) {
    report_stop(stop(kSigtrap));
    return;
  }
  char detail[32];
  std::snprintf(detail, sizeof detail, "%s:%x;", watch_name(hit->kind), hit->address);
  report_stop(stop(kSigtrap, detail));
}

// The run has come to its end: the core stays there, and says why.
void Server::report_end() {
  const board::Board& board = rig_->board();
  const std::string at = board.where(board.pc());
  const std::string then_what =
      shared_ ? "the page's restart runs it again from reset\n" : "detach or quit to let it finish\n";
  switch (*ended_) {
    case rig::RunEnd::Fault: {
      std::string text;
      for (const board::FirmwareFault& fault : board.faults()) text += "firmware fault " + board.describe(fault) + "\n";
      report_stop(stop(kSigsegv), text);
      return;
    }
    case rig::RunEnd::Idle:
      report_stop(stop(kSigtrap), "the firmware is idle at " + at + ": the run has ended; " + then_what);
      return;
    case rig::RunEnd::Halted:
      report_stop(stop(kSigtrap),
                  "the run has ended at " + milliseconds(board.now()) + ": " + ended_why_ + "; " + then_what);
      return;
    default:
      report_stop(stop(kSigtrap), "the run has stopped at " + milliseconds(board.now()) + ": " +
                                      rig::describe(*ended_) + "; " + rig_->waiting() + "; " + then_what);
      return;
  }
}

void Server::share(rig::Rig& rig) {
  const bool waited = running_ && connection_.open();
  shared_ = true;
  start(rig, 0, 0, {});
  if (waited) report_stop(stop(kSigtrap), "the board restarted from reset: its core waits at the reset vector\n");
}

Server::Wish Server::poll(int wait_ms, bool core_runs) {
  driver_runs_ = core_runs;
  if (!connection_.open()) {
    connection_ = listener_->accept(wait_ms);
    if (!connection_.open()) return std::exchange(wish_, {});
    talked_ = false;
    // a debugger finds the core halted, as after an interrupt when it ran
    if (core_runs) {
      rig_->board().halt();
      stop_reply_ = stop(kSigint);
      wish(Wish::Kind::Halt, "the debugger connected");
    }
    wait_ms = 0;
  }
  take_input(wait_ms);
  // what came during a continue, answered once the core stopped
  while (!running_ && !pending_.empty() && connection_.open()) {
    const Input input = std::move(pending_.front());
    pending_.pop_front();
    handle(input);
  }
  if (!connection_.open()) {
    const bool talked = talked_;
    client_gone();
    if (talked) wish(Wish::Kind::Release, "");
  }
  return std::exchange(wish_, {});
}

std::string Server::point_hit() {
  const board::Board& board = rig_->board();
  const auto& hit = board.watch_hit();
  char watched[40] = "a breakpoint";
  if (hit) std::snprintf(watched, sizeof watched, "a watchpoint on 0x%08x", hit->address);
  std::string why = watched + std::string(" at ") + board.where(board.pc());
  if (running_) {
    report_halt();
  } else {
    rig_->board().halt();
  }
  return why;
}

void Server::halted_by_driver() {
  if (running_) {
    report_stop(stop(kSigint));
  } else {
    rig_->board().halt();
  }
}

void Server::run_ended(rig::RunEnd end, const std::string& why) {
  ended_ = end;
  ended_why_ = why;
  end_pc_ = rig_->board().pc();
  if (running_) {
    report_end();
  } else {
    rig_->board().halt();
  }
}

void Server::report_stop(const std::string& reply, const std::string& console) {
  running_ = false;
  rig_->board().halt();
  // Console text has to go before the stop reply, since the debugger takes such output while it
  // waits for the stop.
  if (!console.empty()) send_console(console);
  stop_reply_ = reply;
  send_packet(reply);
}

void Server::send_packet(const std::string& body) {
  last_sent_ = frame_packet(body);
  connection_.send(last_sent_);
}

// Console output, in packets that each fit.
void Server::send_console(const std::string& text) {
  // Each byte becomes two hex digits after the leading "O": 8191 bytes make a body of 16383, just
  // under kPacketSize.
  constexpr std::size_t kChunk = kPacketSize / 2 - 1;
  for (std::size_t at = 0; at < text.size(); at += kChunk) send_packet("O" + to_hex(text.substr(at, kChunk)));
}

}  // namespace vistrel::gdb
