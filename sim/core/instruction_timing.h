// What an instruction costs on the Cortex-M3, as its encoding decides it: the
// timing class of each Thumb-2 encoding and the cycles the core's technical
// reference manual gives each class. The board's cycle model and the core's
// decoder both take their costs from here, so the two agree by construction.
#pragma once

#include <cstdint>

namespace vistrel::core {

// What the timing of one instruction depends on, as its encoding gives it.
enum class TimingClass : std::uint8_t {
  Alu,                     // data processing, moves, compares, shifts, extends, bit fields, hints, barriers
  AluToPc,                 // ADD PC / MOV PC: a branch to a register
  IfThen,                  // IT
  Multiply,                // MUL
  MultiplyAccumulate,      // MLA, MLS
  LongMultiply,            // UMULL, SMULL
  LongMultiplyAccumulate,  // UMLAL, SMLAL
  Divide,                  // UDIV, SDIV
  Load,                    // LDR, LDRB, LDRH, LDRSB, LDRSH, LDREX from a register address
  LoadLiteral,             // LDR [PC, #imm]: a read of flash through the data bus
  LoadToPc,                // LDR PC
  Store,                   // STR, STRB, STRH, STREX with an immediate offset
  StoreRegisterOffset,     // STR [Rn, Rm]
  LoadStorePair,           // LDRD, STRD
  Multiple,                // LDM, STM, PUSH, POP
  MultipleToPc,            // LDM or POP with PC
  Branch,                  // B, B<cc>, BL, CBZ, CBNZ: an immediate target
  BranchRegister,          // BX, BLX
  TableBranch,             // TBB, TBH
  Count,
};

// How the pipeline refills after a taken branch: P cycles, 1 to 3 in the
// manual, by how early the target address is known.
enum class Refill : std::uint8_t {
  None,
  Immediate,  // speculated from the encoding: P = 1
  Register,   // known in the execute stage: P = 2
  Memory,     // known once the load completes: P = 3
};

// One instruction as the model sees it.
struct Instruction {
  TimingClass timing = TimingClass::Alu;
  std::uint8_t registers = 0;  // N: registers a multiple transfer moves; the instructions an IT covers
  std::uint8_t size = 2;       // bytes
  std::uint8_t loaded = 0xFF;  // the register a load writes, 0xFF for none
  std::uint8_t first = 0xFF;   // address registers of a load or store; operands of a multiply or divide
  std::uint8_t second = 0xFF;
  bool writes_sp = false;  // may move the stack pointer
  bool is_signed = false;  // a signed multiply or divide
};

// The manual's cycle count for one class, refills and wait states aside.
struct ClassTiming {
  TimingClass timing;
  std::uint8_t cycles;     // on memory without wait states, a branch not taken
  std::uint8_t most;       // above `cycles`: the most it takes, by its operands
  bool per_register;       // + N
  Refill refill;           // + P once taken
  std::uint8_t pipelined;  // cycles when it follows a load it does not depend on; 0: never
  bool folds;              // no cycle after a 16-bit instruction
};

constexpr std::uint8_t kNoRegister = 0xFF;

const ClassTiming& class_timing(TimingClass timing);
// The timing of the Thumb-2 instruction that starts with halfword `first`
// (`second` follows it, used only by 32-bit encodings).
Instruction timing_of(std::uint16_t first, std::uint16_t second);
// The cycles of a long multiply or divide whose operands hold `a` and `b`.
std::uint32_t operand_cycles(const Instruction& instruction, std::uint32_t a, std::uint32_t b);

}  // namespace vistrel::core
