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

  // Memory the engine shares with the core, by pointer.
  void map_shared(std::uint32_t base, std::uint32_t size, std::uint8_t* bytes, bool writable);
  // Registers of devices the core has read already: the reference's reads
  // there answer the core's reads, in order, and its writes go nowhere.
  void map_replayed(std::uint32_t base, std::uint32_t size);
  void replay(const std::vector<Access>& reads);
  // Code at [from, to) changed: what the engine translated from it is dropped.
  void code_changed(std::uint32_t from, std::uint64_t to);

  void set_registers(const Registers& regs);
  Registers registers() const;
  ReferenceStep step();
  std::vector<Access>& accesses() { return accesses_; }

  // The engine's numbers for the exceptions it raises.
  static constexpr int kWriteProtected = 12;  // the engine's error for a store to read-only memory
  static constexpr int kUndefined = 1, kSvc = 2, kPrefetchAbort = 3, kDataAbort = 4, kBkpt = 7, kExceptionExit = 8,
                       kNoCoprocessor = 17, kInvalidState = 18, kUnaligned = 22;

 private:
  struct Engine;
  std::unique_ptr<Engine> engine_;
  std::vector<Access> accesses_;
};

}  // namespace vistrel::core
