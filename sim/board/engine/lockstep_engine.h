// The own core checked against Unicorn as it runs the board: after each
// instruction the own core executes, Unicorn executes it from the same
// registers, over the same memory, its reads of device registers answered
// as the own core's were; registers, flags and every data access must be
// equal. The first difference ends the run, where Unicorn's known
// departures from the architecture are named and passed.
#pragma once

#include <memory>

#include "engine.h"

namespace vistrel::board {

std::unique_ptr<Engine> make_lockstep_engine(EngineClient& client);

}  // namespace vistrel::board
