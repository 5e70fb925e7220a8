#include "rig.h"

#include <algorithm>

namespace vistrel::rig {

const char* describe(RunEnd end) {
  switch (end) {
    case RunEnd::Idle:
      return "the firmware is idle";
    case RunEnd::Quiet:
      return "the link has been quiet";
    case RunEnd::TimeLimit:
      return "time limit reached";
    case RunEnd::Fault:
      return "the core halted on a fault";
  }
  return "?";
}

Rig::Rig(const board::ElfImage& image, RigOptions options)
    : board_(image, options.board), busy_(options.busy_at_reset), tap_(board_, busy_), decoder_(frames_) {
  tap_.add_sink(*this);
  tap_.add_sink(decoder_);
}

void Rig::line_changed(const link::LineEvent& event) { last_change_ = std::max(last_change_, event.time); }

RunEnd Rig::run(Picoseconds until, Picoseconds quiet) {
  for (;;) {
    switch (board_.run_until(std::min(until, last_change_ + quiet))) {
      case board::StopReason::Idle:
        return RunEnd::Idle;
      case board::StopReason::Fault:
        return RunEnd::Fault;
      case board::StopReason::Returned:
      case board::StopReason::TimeLimit:
        break;
    }
    if (board_.now() >= until) return RunEnd::TimeLimit;
    if (board_.now() >= last_change_ + quiet) return RunEnd::Quiet;
  }
}

bool Rig::call(const std::string& function, const std::vector<std::uint32_t>& args, Picoseconds deadline) {
  return board_.call(function, args, deadline) == board::StopReason::Returned;
}

void Rig::finish() {
  tap_.finish(board_.now());
  decoder_.finish(board_.now());
}

}  // namespace vistrel::rig
