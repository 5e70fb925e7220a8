// What executes the firmware's instructions for the board: a Cortex-M3
// core over the board's memory and devices. The board drives it as a
// debugger drives a core: it sets registers, runs from the PC until it asks
// for a stop, and is called back before each instruction, for each device
// access, and where the core meets what the board's exception model acts on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace vistrel::board {

// The registers, numbered as the board's debugger numbers them, and IPSR.
enum class Reg : std::uint8_t {
  R0,
  R1,
  R2,
  R3,
  R4,
  R5,
  R6,
  R7,
  R8,
  R9,
  R10,
  R11,
  R12,
  Sp,
  Lr,
  Pc,
  Xpsr,
  Msp,
  Psp,
  Primask,
  Basepri,
  Faultmask,
  Control,
  Ipsr,
};
inline constexpr int kRegCount = static_cast<int>(Reg::Ipsr) + 1;
constexpr Reg general_reg(unsigned n) { return static_cast<Reg>(n); }

enum class EngineKind : std::uint8_t {
  Core,      // the board's own Cortex-M3 core
  Unicorn,   // the reference engine the core is checked against
  Lockstep,  // the own core, each instruction checked against the reference
};

// An access nothing answers, or a store to read-only memory (flash).
enum class BadAccess : std::uint8_t { Fetch, Read, Write, ReadOnlyWrite };

enum class Trap : std::uint8_t {
  ExceptionReturn,  // a branch in Handler mode to an EXC_RETURN value: the PC holds it
  Svc,              // SVC executed: the PC is past it
  Bkpt,             // BKPT: the PC is on it
  Other,            // an exception of the engine's own, by its number
};

// Registers in a memory-mapped window; `offset` from the window's base.
class Device {
 public:
  virtual ~Device() = default;
  virtual std::uint32_t read(std::uint32_t offset, unsigned size) = 0;
  virtual void write(std::uint32_t offset, unsigned size, std::uint32_t value) = 0;
};

// The board's side of the callbacks. Any of them may ask the engine to stop.
class EngineClient {
 public:
  virtual ~EngineClient() = default;
  // True when the board answers it after all (the FPEC programs flash):
  // the instruction goes on.
  virtual bool bad_access(BadAccess kind, std::uint32_t address, unsigned size, std::uint32_t value) = 0;
  virtual void trap(Trap trap, int number) = 0;
  // An unaligned access the core faults: the instruction has no effect.
  virtual void unaligned(std::uint32_t address) = 0;
  // An access in a range added with Engine::watch().
  virtual void watched(bool write, std::uint32_t address, unsigned size) = 0;
};

// Called before each instruction at `pc`, of `size` bytes; a stop asked for
// there stops the engine before the instruction.
using InstructionHook = void (*)(EngineClient& client, std::uint32_t pc, std::uint32_t size);

// How a run ended. The PC is on the instruction for all but Stopped.
struct RunEnd {
  enum class Kind : std::uint8_t {
    Stopped,        // by a stop()
    Undefined,      // an undefined instruction: UsageFault UNDEFINSTR
    InvalidState,   // EPSR.T clear: UsageFault INVSTATE
    NoCoprocessor,  // a coprocessor instruction: UsageFault NOCP
    Unpredictable,  // what the manual leaves unpredictable; `why` names the rule
    Error,          // the engine cannot go on; `why` says why
  };
  Kind kind = Kind::Stopped;
  std::string why;
};

class Engine {
 public:
  virtual ~Engine() = default;

  // Plain memory the engine reads and writes directly; a store to memory
  // that is not `writable` is a BadAccess::ReadOnlyWrite. Fetches are
  // allowed from all of it.
  virtual void map_memory(std::uint32_t base, std::uint32_t size, std::uint8_t* bytes, bool writable) = 0;
  virtual void map_device(std::uint32_t base, std::uint32_t size, Device& device) = 0;
  virtual void set_instruction_hook(InstructionHook hook) = 0;

  virtual std::uint32_t reg(Reg r) const = 0;
  virtual void set_reg(Reg r, std::uint32_t value) = 0;
  virtual void read_regs(const Reg* ids, std::uint32_t* values, std::size_t count) const;

  // Memory as mapped: false where a byte of the range is not.
  virtual bool read_memory(std::uint32_t address, void* bytes, std::size_t size) const = 0;
  virtual bool write_memory(std::uint32_t address, const void* bytes, std::size_t size) = 0;
  // Bytes [from, to) changed under the engine: code there is decoded anew.
  virtual void code_changed(std::uint32_t from, std::uint64_t to) = 0;

  // CCR[3]: UNALIGN_TRP.
  virtual void set_alignment_trap(bool on) = 0;
  // Accesses to [first, last] call EngineClient::watched; -1 when no more can be added.
  virtual int watch(std::uint32_t first, std::uint32_t last, bool reads, bool writes) = 0;
  virtual void unwatch(int id) = 0;

  // Runs from the PC until a stop is asked for, or an instruction it cannot execute.
  virtual RunEnd run() = 0;
  // Stops after the instruction being executed, or before the next one from
  // the instruction hook.
  virtual void stop() = 0;

  // Whether a stop may fall between two instructions of an IT block, the
  // block's state kept in EPSR (and stacked by an exception taken there);
  // otherwise the board stops the engine after the block.
  virtual bool stops_inside_it_blocks() const { return true; }

  // What the engine has to say at the end of a run, if anything.
  virtual std::string summary() const { return {}; }
};

std::unique_ptr<Engine> make_engine(EngineKind kind, EngineClient& client);

}  // namespace vistrel::board
