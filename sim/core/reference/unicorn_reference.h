// Unicorn 2 as the reference engine: the same regions and registers as the
// core, one instruction at a time, its data accesses recorded.
#pragma once

#include <memory>
#include <vector>

#include "core/registers.h"
#include "memory.h"

namespace vistrel::core {

struct ReferenceStep {
  bool completed = true;  // the instruction retired without an exception
  int exception = -1;     // the engine's own exception number, when it raised one
  int error = 0;          // the engine's error code (an unmapped or protected access)
};

class UnicornReference {
 public:
  explicit UnicornReference(const std::vector<Region>& regions);
  ~UnicornReference();
  UnicornReference(const UnicornReference&) = delete;
  UnicornReference& operator=(const UnicornReference&) = delete;

  void set_registers(const Registers& regs);
  Registers registers() const;
  ReferenceStep step();
  std::vector<Access>& accesses() { return accesses_; }

  // The engine's numbers for the exceptions it raises.
  static constexpr int kUndefined = 1, kSvc = 2, kPrefetchAbort = 3, kDataAbort = 4, kBkpt = 7, kExceptionExit = 8,
                       kNoCoprocessor = 17, kInvalidState = 18, kUnaligned = 22;

 private:
  struct Engine;
  std::unique_ptr<Engine> engine_;
  std::vector<Access> accesses_;
};

}  // namespace vistrel::core
