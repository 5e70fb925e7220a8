#include "live_run.h"

#include <algorithm>

namespace vistrel::cli {

namespace {

// Often enough for a key to act at once to the eye, and for an LED's blink.
constexpr board::Picoseconds kSlice = 20 * board::kPicosPerMilli;

}  // namespace

rig::RunEnd run_taking_keys(rig::Rig& rig, board::Picoseconds until, board::Picoseconds quiet, LiveInput& input,
                            LiveScreen& screen, TerminalKeys& keys) {
  board::Board& board = rig.board();
  screen.status(board.now(), input.status(board.cycles()));
  for (;;) {
    const board::Picoseconds next = std::min(until, board.now() + kSlice);
    const rig::RunEnd end = rig.run(next, quiet);
    if (end == rig::RunEnd::Idle)
      board.idle_until(next);
    else if (end != rig::RunEnd::TimeLimit && end != rig::RunEnd::Quiet)
      return end;
    if (board.now() >= until) return end == rig::RunEnd::Idle ? end : rig::RunEnd::TimeLimit;
    input.typed(keys.typed(), board.cycles());
    screen.status(board.now(), input.status(board.cycles()));
  }
}

}  // namespace vistrel::cli
