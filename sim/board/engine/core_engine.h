// The board's own Cortex-M3 core behind the board's Engine.
#pragma once

#include <memory>

#include "engine.h"

namespace vistrel::board {

std::unique_ptr<Engine> make_core_engine(EngineClient& client);

}  // namespace vistrel::board
