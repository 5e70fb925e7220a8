// The board's own Cortex-M3 core behind the board's Engine.
#pragma once

#include <memory>

#include "core/core.h"
#include "engine.h"

namespace vistrel::board {

// Sees each step of the core and each of its data accesses: a check that
// runs beside it.
class StepChecker {
 public:
  virtual ~StepChecker() = default;
  virtual void before_step(const core::Core& core) = 0;
  // `from_device`: a read a device answered, which a check must answer alike.
  virtual void accessed(bool write, std::uint32_t address, unsigned size, std::uint32_t value, bool from_device) = 0;
  virtual void after_step(const core::Core& core, const core::StepResult& result) = 0;
};

std::unique_ptr<Engine> make_core_engine(EngineClient& client, StepChecker* checker = nullptr);

}  // namespace vistrel::board
