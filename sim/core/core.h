// The Cortex-M3 core: it fetches, decodes (once per halfword, into a record
// per halfword of the Bus's direct memory) and executes one Thumb-2
// instruction at a time over a Bus, and says what happened. Exceptions are
// the caller's: a fault, SVC, BKPT, WFI, WFE or an exception return comes
// back as an event to hand on.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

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

// For each condition, bit NZCV set when the flags NZCV pass it.
inline constexpr std::array<std::uint16_t, 16> kConditions = [] {
  std::array<std::uint16_t, 16> table{};
  for (unsigned cond = 0; cond < 16; ++cond)
    for (unsigned flags = 0; flags < 16; ++flags) {
      const bool n = flags & 8, z = flags & 4, c = flags & 2, v = flags & 1;
      const bool passed[] = {z, c, n, v, c && !z, n == v, n == v && !z, true};
      // AL, and 1111 which IT cannot name, pass whatever bit 0 says
      if ((cond >> 1) == 7 || passed[cond >> 1] != (cond & 1)) table[cond] |= std::uint16_t(1u << flags);
    }
  return table;
}();

class Core {
 public:
  explicit Core(Bus& bus) : bus_(bus) { map_direct_regions(); }
  Core(const Core&) = delete;
  Core& operator=(const Core&) = delete;

  StepResult step();
  // Code at [from, to) changed: its records are decoded anew.
  void invalidate(std::uint32_t from, std::uint32_t to);
  // Asks the bus for its direct regions again (when they changed, or were
  // not ready when the core was made); every record is dropped. Regions
  // that share part of their bytes, not all, are refused with
  // std::invalid_argument.
  void map_direct_regions();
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
  void write(unsigned n, std::uint32_t value, Context& c) {
    if (n == kPc) {
      c.next = value & ~1u;
      c.branched = true;
    } else {
      regs.r[n] = n == kSp ? value & ~3u : value;
    }
  }
  // BXWritePC / LoadWritePC: interworking, EXC_RETURN in Handler mode.
  void write_pc_interworking(std::uint32_t value, Context& c);
  void branch(std::uint32_t target, Context& c);
  // Data accesses with the alignment rules: `always_aligned` for LDM, STM,
  // LDRD, STRD and the exclusives, which fault unaligned whatever CCR says.
  bool load(std::uint32_t address, unsigned size, std::uint32_t& value, bool always_aligned, Context& c) {
    if ((address & (size - 1)) && (always_aligned || config.unalign_trp)) return unaligned(address, c);
    const Window& w = windows_[address >> kWindowBits];
    const std::uint32_t offset = address - w.base;
    if (std::uint64_t{offset} + size > w.readable) return load_from_bus(address, size, value, c);
    value = copy_in(w.bytes + offset, size);
    return true;
  }
  bool store(std::uint32_t address, unsigned size, std::uint32_t value, bool always_aligned, Context& c) {
    if ((address & (size - 1)) && (always_aligned || config.unalign_trp)) return unaligned(address, c);
    const Window& w = windows_[address >> kWindowBits];
    const std::uint32_t offset = address - w.base;
    if (std::uint64_t{offset} + size > w.writable) return store_to_bus(address, size, value, c);
    copy_out(w.bytes + offset, size, value);
    if (w.marks[offset >> kMarkBits] | w.marks[(offset + size - 1) >> kMarkBits])
      drop_records(w, offset < 2 ? 0 : offset - 2, offset + size);  // a 32-bit instruction may start before
    return true;
  }
  void fault(Fault kind, Context& c, std::uint32_t address = 0);
  // ConditionPassed() for `cond`, looked up by the flags APSR[31:28] hold.
  bool condition_passed(unsigned cond) const { return (kConditions[cond & 15] >> (regs.apsr >> 28)) & 1; }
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
  // Little-endian, as the host is: a copy of a constant size, which
  // compiles to one move.
  static std::uint32_t copy_in(const std::uint8_t* p, unsigned size) {
    if (size == 4) {
      std::uint32_t value;
      std::memcpy(&value, p, 4);
      return value;
    }
    if (size == 2) {
      std::uint16_t value;
      std::memcpy(&value, p, 2);
      return value;
    }
    return *p;
  }
  static void copy_out(std::uint8_t* p, unsigned size, std::uint32_t value) {
    if (size == 4) {
      std::memcpy(p, &value, 4);
    } else if (size == 2) {
      const auto half = static_cast<std::uint16_t>(value);
      std::memcpy(p, &half, 2);
    } else {
      *p = static_cast<std::uint8_t>(value);
    }
  }
  static_assert(std::endian::native == std::endian::little, "the core's memory is copied as the host stores words");

  // The address space in windows of 16 MiB, each reaching the one direct
  // region in it, if any: its bytes the core reads (up to `readable`),
  // writes (up to `writable`) and fetches (up to `fetchable`), and a decoded
  // record per halfword (`size` 0 until decoded). `marks` flags each block
  // of 64 bytes where an instruction was decoded, so that a store elsewhere
  // drops no record.
  static constexpr unsigned kWindowBits = 24, kMarkBits = 6;
  struct Window {
    std::uint32_t base = 0;
    std::uint32_t readable = 0, writable = 0, fetchable = 0;
    std::uint8_t* bytes = nullptr;
    Decoded* records = nullptr;
    std::uint8_t* marks = nullptr;
  };
  // Code outside the direct regions: one record per halfword, direct mapped.
  struct Record {
    std::uint32_t pc = 1;  // odd: empty
    Decoded decoded;
  };
  const Decoded* decode_direct(const Window& w, std::uint32_t pc, Context& c);
  const Decoded* fetch_and_decode(std::uint32_t pc, Context& c);
  void execute(const Decoded& d, Context& c);
  // An instruction in an IT block, or UNPREDICTABLE: false when it ends the
  // step as it is (a stop, or skipped by its condition).
  bool may_execute(const Decoded& d, Context& c);
  bool unaligned(std::uint32_t address, Context& c);
  bool load_from_bus(std::uint32_t address, unsigned size, std::uint32_t& value, Context& c);
  bool store_to_bus(std::uint32_t address, unsigned size, std::uint32_t value, Context& c);
  // Drops the records of the halfwords at [from, to) in `w`.
  void drop_records(const Window& w, std::uint32_t from, std::uint32_t to);

  Bus& bus_;
  bool monitor_open_ = false;
  std::uint32_t monitor_address_ = 0;
  unsigned monitor_size_ = 0;
  std::array<Window, (1u << (32 - kWindowBits))> windows_{};
  Window code_window_;  // the window of the last instruction fetched
  // per distinct region's bytes: its records and marks
  struct Code {
    std::uint8_t* bytes;
    std::vector<Decoded> records;
    std::vector<std::uint8_t> marks;
  };
  std::vector<Code> code_;
  static constexpr std::size_t kRecords = 4096;
  std::vector<Record> records_ = std::vector<Record>(kRecords);
};

// One function per instruction class; each fills in `c` as it executes.
void execute_data(Core& core, const Decoded& d, Core::Context& c);
void execute_memory(Core& core, const Decoded& d, Core::Context& c);
void execute_control(Core& core, const Decoded& d, Core::Context& c);

}  // namespace vistrel::core
