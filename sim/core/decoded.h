// One Thumb-2 instruction decoded once: what it does, its operands, and what
// it costs, so executing it is a switch on `op` with no bit fields left.
#pragma once

#include <cstdint>

#include "instruction_timing.h"

namespace vistrel::core {

enum class Op : std::uint8_t {
  // data processing: rd = rn OP operand2; compares write no register
  And,
  Eor,
  Orr,
  Orn,
  Bic,
  Mov,
  Mvn,
  Add,
  Adc,
  Sub,
  Sbc,
  Rsb,
  Tst,
  Teq,
  Cmp,
  Cmn,
  Adr,   // rd = Align(PC, 4) + imm (imm negative for the subtracting form)
  Movt,  // rd[31:16] = imm
  Mul,
  Mla,
  Mls,
  Umull,
  Smull,
  Umlal,
  Smlal,
  Udiv,
  Sdiv,
  Ssat,
  Usat,
  Bfi,
  Bfc,
  Ubfx,
  Sbfx,
  Clz,
  Rbit,
  Rev,
  Rev16,
  Revsh,
  Sxtb,
  Sxth,
  Uxtb,
  Uxth,
  // single loads and stores, immediate or register offset
  Ldr,
  Ldrb,
  Ldrh,
  Ldrsb,
  Ldrsh,
  Str,
  Strb,
  Strh,
  Ldrd,
  Strd,
  Ldm,
  Ldmdb,
  Stm,
  Stmdb,
  Ldrex,
  Ldrexb,
  Ldrexh,
  Strex,
  Strexb,
  Strexh,
  Clrex,
  B,
  Bl,
  Bx,
  Blx,
  Cbz,
  Cbnz,
  Tbb,
  Tbh,
  It,
  Mrs,
  Msr,
  Cps,
  Nop,
  Yield,
  Wfe,
  Wfi,
  Sev,
  Barrier,
  Svc,
  Bkpt,
  Coprocessor,    // UsageFault, NOCP: the Cortex-M3 has no coprocessors
  Undefined,      // UsageFault, UNDEFINSTR
  Unpredictable,  // the manual leaves the outcome open: a stop, never a guess
};

enum class Operand2 : std::uint8_t {
  Immediate,        // imm, with the carry `imm_carry` when the expansion rotated
  ShiftedRegister,  // rm shifted by `shift` `amount`
  RegisterShift,    // rn shifted by rm[7:0] (MOV with a register shift: LSL, LSR, ASR, ROR)
};

enum class Shift : std::uint8_t { Lsl, Lsr, Asr, Ror, Rrx };

// Whether the instruction writes the flags.
enum class SetFlags : std::uint8_t { No, Yes, OutsideIt };  // OutsideIt: 16-bit forms that set them outside an IT block

// Where an instruction may stand in an IT block.
enum class ItRule : std::uint8_t { Anywhere, NotInside, LastOrOutside };

struct Decoded {
  Op op = Op::Undefined;
  std::uint8_t size = 2;                        // bytes
  std::uint8_t rd = 0, rn = 0, rm = 0, ra = 0;  // ra: accumulator, RdHi, Rt2, or STREX's status register
  Operand2 operand = Operand2::Immediate;
  Shift shift = Shift::Lsl;
  std::uint8_t amount = 0;     // shift amount; bit-field lsb; saturation position; rotation
  std::uint8_t width = 0;      // bit-field width
  std::uint8_t imm_carry = 2;  // the carry out of a rotated immediate: 0, 1, or 2 for unchanged
  std::uint8_t cond = 14;      // B<cc>'s condition; AL otherwise
  SetFlags setflags = SetFlags::No;
  ItRule it_rule = ItRule::Anywhere;
  bool index = true, add = true, writeback = false;  // addressing of loads and stores
  std::uint16_t list = 0;                            // LDM/STM registers
  std::uint32_t imm = 0;
  const char* why = nullptr;  // for Unpredictable: the manual's rule that applies
  Instruction timing;         // what its cycles depend on
  std::uint8_t cycles = 1;    // the base cost: its class's cycles, + N registers
  std::uint8_t refill = 0;    // added once it branches: the pipeline's refill, P
};

// Decodes the instruction whose first halfword is `first`; `second` follows
// it and is used only when `first` starts a 32-bit encoding.
Decoded decode(std::uint16_t first, std::uint16_t second);
inline bool is_wide(std::uint16_t first) { return first >> 11 >= 0b11101; }

Decoded decode_16(std::uint16_t hw);
Decoded decode_32(std::uint16_t hw1, std::uint16_t hw2);

}  // namespace vistrel::core
