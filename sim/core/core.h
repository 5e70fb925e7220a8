// The Cortex-M3 core: it fetches, decodes (once per halfword, in a cache of
// pre-decoded records) and executes one Thumb-2 instruction at a time over a
// Bus, and says what happened. Exceptions are the caller's: a fault, SVC,
// BKPT, WFI, WFE or an exception return comes back as an event to hand on.
#pragma once

#include <array>
#include <cstdint>

#include "bus.h"
#include "decoded.h"
#include "registers.h"

namespace vistrel::core {

enum class Event : std::uint8_t {
  Retired,  // executed (or skipped by its IT condition)
  Fault,    // nothing retired; `fault` says which
  Svc,      // SVC retired: the PC is past it
  Bkpt,     // BKPT: the PC is on it
  Wfi,      // retired; the core may sleep
  Wfe,
  Sev,
  ExceptionReturn,  // a branch in Handler mode to EXC_RETURN `address`
  Unpredictable,    // nothing retired; `why` names the manual's rule
};

enum class Fault : std::uint8_t {
  None,
  UndefinedInstruction,  // UsageFault UNDEFINSTR
  InvalidState,          // UsageFault INVSTATE: execution with EPSR.T clear
  NoCoprocessor,         // UsageFault NOCP
  Unaligned,             // UsageFault UNALIGNED
  DivideByZero,          // UsageFault DIVBYZERO (CCR.DIV_0_TRP)
  InstructionBus,        // BusFault IBUSERR: the fetch faulted
  DataBus,               // BusFault PRECISERR at `address`
};

struct StepResult {
  Event event = Event::Retired;
  Fault fault = Fault::None;
  std::uint32_t cycles = 0;
  std::uint32_t address = 0;  // the faulting data address; EXC_RETURN's value
  const char* why = nullptr;
};

// What the System Control Block sets for the core.
struct CoreConfig {
  bool unalign_trp = false;  // CCR[3]: UNALIGN_TRP
  bool div_0_trp = false;    // CCR[4]: DIV_0_TRP
};

class Core {
 public:
  explicit Core(Bus& bus) : bus_(bus) {}

  StepResult step();
  // Code at [from, to) changed: its records are decoded anew.
  void invalidate(std::uint32_t from, std::uint32_t to);
  // ClearExclusiveLocal(): exception entry and return clear the monitor too.
  void clear_exclusive() { monitor_open_ = false; }
  bool exclusive_open() const { return monitor_open_; }

  Registers regs;
  CoreConfig config;

  // The pieces the execute_* files share.
  struct Context {
    std::uint32_t pc;      // of the instruction
    std::uint32_t next;    // where it falls through to
    std::uint32_t cycles;  // its cost so far
    bool branched;         // it wrote the PC
    StepResult result;
  };
  std::uint32_t read(unsigned n, const Context& c) const { return n == kPc ? c.pc + 4 : regs.r[n]; }
  // Writes R[n]; R15 branches (ALUWritePC / BranchWritePC).
  void write(unsigned n, std::uint32_t value, Context& c);
  // BXWritePC / LoadWritePC: interworking, EXC_RETURN in Handler mode.
  void write_pc_interworking(std::uint32_t value, Context& c);
  void branch(std::uint32_t target, Context& c);
  // Data accesses with the alignment rules: `always_aligned` for LDM, STM,
  // LDRD, STRD and the exclusives, which fault unaligned whatever CCR says.
  bool load(std::uint32_t address, unsigned size, std::uint32_t& value, bool always_aligned, Context& c);
  bool store(std::uint32_t address, unsigned size, std::uint32_t value, bool always_aligned, Context& c);
  void fault(Fault kind, Context& c, std::uint32_t address = 0);
  bool condition_passed(unsigned cond) const;
  // The local exclusive monitor.
  void open_exclusive(std::uint32_t address, unsigned size) {
    monitor_open_ = true;
    monitor_address_ = address;
    monitor_size_ = size;
  }
  bool monitor_matches(std::uint32_t address, unsigned size) const {
    return monitor_address_ == address && monitor_size_ == size;
  }

 private:
  struct Record {
    std::uint32_t pc = 1;  // odd: empty
    Decoded decoded;
  };
  const Decoded* fetch_and_decode(std::uint32_t pc, Context& c);
  void execute(const Decoded& d, Context& c);

  Bus& bus_;
  bool monitor_open_ = false;
  std::uint32_t monitor_address_ = 0;
  unsigned monitor_size_ = 0;
  static constexpr std::size_t kRecords = 4096;
  std::array<Record, kRecords> records_{};
};

// One function per instruction class; each fills in `c` as it executes.
void execute_data(Core& core, const Decoded& d, Core::Context& c);
void execute_memory(Core& core, const Decoded& d, Core::Context& c);
void execute_control(Core& core, const Decoded& d, Core::Context& c);

}  // namespace vistrel::core
