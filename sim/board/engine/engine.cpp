#include "engine.h"

#include "core_engine.h"
#include "lockstep_engine.h"
#include "unicorn_engine.h"

namespace vistrel::board {

std::unique_ptr<Engine> make_engine(EngineKind kind, EngineClient& client) {
  switch (kind) {
    case EngineKind::Unicorn:
      return make_unicorn_engine(client);
    case EngineKind::Lockstep:
      return make_lockstep_engine(client);
    default:
      return make_core_engine(client);
  }
}

void Engine::read_regs(const Reg* ids, std::uint32_t* values, std::size_t count) const {
  for (std::size_t i = 0; i < count; ++i) values[i] = reg(ids[i]);
}

}  // namespace vistrel::board
