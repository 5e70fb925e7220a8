// A live run that takes keys: the board runs in slices of emulated time, and
// between two the host catches up with it, the keys typed act on the parts
// and the line beside the screen is drawn again. A firmware gone idle is
// kept waiting for a key, time passing as in its idle loop, until the run's
// time limit.
#pragma once

#include "live_input.h"
#include "live_screen.h"
#include "rig/rig.h"
#include "terminal_keys.h"

namespace vistrel::cli {

rig::RunEnd run_taking_keys(rig::Rig& rig, board::Picoseconds until, board::Picoseconds quiet, LiveInput& input,
                            LiveScreen& screen, TerminalKeys& keys);

}  // namespace vistrel::cli
