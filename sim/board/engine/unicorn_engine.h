// The reference engine: Unicorn's Cortex-M3 behind the board's Engine.
#pragma once

#include <memory>

#include "engine.h"

namespace vistrel::board {

std::unique_ptr<Engine> make_unicorn_engine(EngineClient& client);

}  // namespace vistrel::board
