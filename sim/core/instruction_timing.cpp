#include "instruction_timing.h"

#include <algorithm>
#include <bit>

namespace vistrel::core {

namespace {

// The instruction timings of the Cortex-M3 technical reference manual, in
// cycles on memory without wait states. N is the number of registers a
// multiple transfer moves, P the pipeline refill of a taken branch (Refill).
// "Pipelined": neighbouring loads and stores overlap their address and data
// phases, so one that follows an LDR whose result it does not use for its
// address takes a cycle less. "Folds": an IT after a 16-bit instruction is
// folded onto it and takes no cycle. Long multiplies and divides terminate
// early on small operands: they take from `cycles` to `most`.
// clang-format off
constexpr ClassTiming kClassTimings[static_cast<int>(TimingClass::Count)] = {
    // class                                 cycles most +N     refill            pipelined folds
    {TimingClass::Alu,                       1,     1,   false, Refill::None,      0,        false},
    {TimingClass::AluToPc,                   1,     1,   false, Refill::Register,  0,        false},
    {TimingClass::IfThen,                    1,     1,   false, Refill::None,      0,        true},
    {TimingClass::Multiply,                  1,     1,   false, Refill::None,      0,        false},
    {TimingClass::MultiplyAccumulate,        2,     2,   false, Refill::None,      0,        false},
    {TimingClass::LongMultiply,              3,     5,   false, Refill::None,      0,        false},
    {TimingClass::LongMultiplyAccumulate,    4,     7,   false, Refill::None,      0,        false},
    {TimingClass::Divide,                    2,     12,  false, Refill::None,      0,        false},
    {TimingClass::Load,                      2,     2,   false, Refill::None,      1,        false},
    {TimingClass::LoadLiteral,               2,     2,   false, Refill::None,      1,        false},
    {TimingClass::LoadToPc,                  2,     2,   false, Refill::Memory,    0,        false},
    // a store's data phase overlaps the next instruction
    {TimingClass::Store,                     1,     1,   false, Refill::None,      0,        false},
    {TimingClass::StoreRegisterOffset,       2,     2,   false, Refill::None,      1,        false},
    {TimingClass::LoadStorePair,             1,     1,   true,  Refill::None,      0,        false},
    {TimingClass::Multiple,                  1,     1,   true,  Refill::None,      0,        false},
    {TimingClass::MultipleToPc,              1,     1,   true,  Refill::Memory,    0,        false},
    // a conditional branch not taken takes its one cycle only
    {TimingClass::Branch,                    1,     1,   false, Refill::Immediate, 0,        false},
    {TimingClass::BranchRegister,            1,     1,   false, Refill::Register,  0,        false},
    {TimingClass::TableBranch,               2,     2,   false, Refill::Memory,    0,        false},
};
// clang-format on

constexpr bool one_row_per_class_in_order() {
  for (int i = 0; i < static_cast<int>(TimingClass::Count); ++i)
    if (static_cast<int>(kClassTimings[i].timing) != i) return false;
  return true;
}
static_assert(one_row_per_class_in_order(), "the timing table has one row per class, in the order of TimingClass");

constexpr std::uint8_t kNone = kNoRegister;
constexpr std::uint8_t kSp = 13, kPc = 15;

constexpr std::uint32_t bits(std::uint32_t value, int high, int low) {
  return (value >> low) & ((1u << (high - low + 1)) - 1);
}

Instruction make(TimingClass timing, std::uint32_t first = kNone, std::uint32_t second = kNone) {
  Instruction i;
  i.timing = timing;
  i.first = static_cast<std::uint8_t>(first);
  i.second = static_cast<std::uint8_t>(second);
  return i;
}

Instruction load(std::uint32_t loaded, std::uint32_t base, std::uint32_t index = kNone) {
  Instruction i = make(loaded == kPc ? TimingClass::LoadToPc
                       : base == kPc ? TimingClass::LoadLiteral
                                     : TimingClass::Load,
                       base, index);
  i.loaded = static_cast<std::uint8_t>(loaded);
  i.writes_sp = loaded == kSp;
  return i;
}

Instruction multiple(std::uint32_t list, bool to_pc, bool writes_sp) {
  Instruction i = make(to_pc ? TimingClass::MultipleToPc : TimingClass::Multiple);
  i.registers = static_cast<std::uint8_t>(std::popcount(list));
  i.writes_sp = writes_sp;
  return i;
}

// A multiply or divide whose cycles depend on the values of its operands.
Instruction operands(TimingClass timing, std::uint32_t rn, std::uint32_t rm, bool is_signed) {
  Instruction i = make(timing, rn, rm);
  i.is_signed = is_signed;
  return i;
}

Instruction alu_writing(std::uint32_t rd) {
  Instruction i = make(rd == kPc ? TimingClass::AluToPc : TimingClass::Alu);
  i.writes_sp = rd == kSp;
  return i;
}

Instruction decode_narrow(std::uint16_t hw) {
  const std::uint32_t low3 = bits(hw, 2, 0), mid3 = bits(hw, 5, 3), high3 = bits(hw, 8, 6);
  switch (bits(hw, 15, 12)) {
    case 0x4:
      if (bits(hw, 11, 10) == 0b01) {  // special data processing and branch exchange
        const std::uint32_t rd = bits(hw, 7, 7) << 3 | low3;
        switch (bits(hw, 9, 8)) {
          case 0b00:  // ADD
          case 0b10:  // MOV
            return alu_writing(rd);
          case 0b11:
            return make(TimingClass::BranchRegister);
          default:
            return make(TimingClass::Alu);
        }
      }
      if (bits(hw, 11, 11)) return load(bits(hw, 10, 8), kPc);
      return make(TimingClass::Alu);  // data processing, MULS
    case 0x5:                         // register offset
      if (bits(hw, 11, 9) <= 0b010) return make(TimingClass::StoreRegisterOffset, mid3, high3);
      return load(low3, mid3, high3);
    case 0x6:
    case 0x7:
    case 0x8:  // immediate offset, word, byte and halfword
      return bits(hw, 11, 11) ? load(low3, mid3) : make(TimingClass::Store, mid3);
    case 0x9:  // SP-relative
      return bits(hw, 11, 11) ? load(bits(hw, 10, 8), kSp) : make(TimingClass::Store, kSp);
    case 0xB:
      switch (bits(hw, 11, 8)) {
        case 0x0: {  // ADD SP / SUB SP
          Instruction i = make(TimingClass::Alu);
          i.writes_sp = true;
          return i;
        }
        case 0x1:
        case 0x3:
        case 0x9:
        case 0xB:
          return make(TimingClass::Branch);  // CBZ, CBNZ
        case 0x4:
        case 0x5:  // PUSH, LR in bit 8
          return multiple(bits(hw, 8, 0), false, true);
        case 0xC:
        case 0xD:  // POP, PC in bit 8
          return multiple(bits(hw, 8, 0), bits(hw, 8, 8), true);
        case 0xF: {
          if (!bits(hw, 3, 0)) return make(TimingClass::Alu);  // hints
          Instruction it = make(TimingClass::IfThen);
          it.registers = static_cast<std::uint8_t>(4 - std::countr_zero(bits(hw, 3, 0)));  // instructions it covers
          return it;
        }
        default:
          return make(TimingClass::Alu);
      }
    case 0xC:  // STM, LDM
      return multiple(bits(hw, 7, 0), false, false);
    case 0xD:
      return make(bits(hw, 11, 9) == 0b111 ? TimingClass::Alu : TimingClass::Branch);  // UDF and SVC aside
    case 0xE:
      return make(TimingClass::Branch);
    default:
      return make(TimingClass::Alu);  // shifts, add, subtract, move, compare, ADR, ADD from SP
  }
}

// LDM, STM, LDRD, STRD, LDREX, STREX, TBB, TBH
Instruction decode_multiple_and_dual(std::uint32_t hw1, std::uint32_t hw2) {
  const std::uint32_t rn = bits(hw1, 3, 0);
  const bool load_bit = bits(hw1, 4, 4), writeback = bits(hw1, 5, 5);
  if (!bits(hw1, 6, 6))
    return multiple(bits(hw2, 15, 0), load_bit && bits(hw2, 15, 15),
                    (writeback && rn == kSp) || (load_bit && bits(hw2, 13, 13)));
  const std::uint32_t op1 = bits(hw1, 8, 7), op2 = bits(hw1, 5, 4);
  if (op1 == 0b01 && op2 == 0b01 && bits(hw2, 7, 5) == 0) return make(TimingClass::TableBranch);
  if (op1 == 0b00 || op1 == 0b01) {
    if (op2 == 0b00) return make(TimingClass::Store, rn);  // STREX, STREXB, STREXH
    if (op2 == 0b01) return load(bits(hw2, 15, 12), rn);   // LDREX, LDREXB, LDREXH
  }
  Instruction i = make(TimingClass::LoadStorePair, rn);
  i.registers = 2;
  i.writes_sp = (writeback && rn == kSp) || (load_bit && (bits(hw2, 15, 12) == kSp || bits(hw2, 11, 8) == kSp));
  return i;
}

// LDR, LDRB, LDRH, LDRSB, LDRSH and their stores
Instruction decode_single(std::uint32_t hw1, std::uint32_t hw2) {
  const std::uint32_t rn = bits(hw1, 3, 0), rt = bits(hw2, 15, 12);
  const bool register_offset = rn != kPc && !bits(hw1, 7, 7) && bits(hw2, 11, 6) == 0;
  const bool writeback = rn != kPc && !bits(hw1, 7, 7) && bits(hw2, 11, 11) && bits(hw2, 8, 8);
  const std::uint32_t index = register_offset ? bits(hw2, 3, 0) : kNone;
  if (!bits(hw1, 4, 4)) {
    Instruction i = make(register_offset ? TimingClass::StoreRegisterOffset : TimingClass::Store, rn, index);
    i.writes_sp = writeback && rn == kSp;
    return i;
  }
  const bool word = bits(hw1, 6, 5) == 0b10;
  if (rt == kPc && !word) return make(TimingClass::Alu);  // PLD, PLI: hints
  Instruction i = load(rt, rn, index);
  i.writes_sp = i.writes_sp || (writeback && rn == kSp);
  return i;
}

Instruction decode_multiply(std::uint32_t hw1, std::uint32_t hw2) {
  const std::uint32_t rn = bits(hw1, 3, 0), rm = bits(hw2, 3, 0);
  if (!bits(hw1, 7, 7)) {  // MUL, MLA, MLS
    if (bits(hw1, 6, 4) != 0) return make(TimingClass::Alu);
    const bool plain = bits(hw2, 5, 4) == 0 && bits(hw2, 15, 12) == kPc;
    return make(plain ? TimingClass::Multiply : TimingClass::MultiplyAccumulate);
  }
  switch (bits(hw1, 6, 4)) {
    case 0b000:  // SMULL
    case 0b010:  // UMULL
      return operands(TimingClass::LongMultiply, rn, rm, bits(hw1, 6, 4) == 0b000);
    case 0b001:  // SDIV
    case 0b011:  // UDIV
      return operands(TimingClass::Divide, rn, rm, bits(hw1, 6, 4) == 0b001);
    case 0b100:  // SMLAL
    case 0b110:  // UMLAL
      return operands(TimingClass::LongMultiplyAccumulate, rn, rm, bits(hw1, 6, 4) == 0b100);
    default:
      return make(TimingClass::Alu);
  }
}

Instruction decode_wide(std::uint32_t hw1, std::uint32_t hw2) {
  switch (bits(hw1, 12, 11)) {
    case 0b01:
      if (bits(hw1, 10, 9) == 0b00) return decode_multiple_and_dual(hw1, hw2);
      if (bits(hw1, 10, 9) == 0b01) return alu_writing(bits(hw2, 11, 8) == kPc ? kNone : bits(hw2, 11, 8));
      return make(TimingClass::Alu);  // coprocessor
    case 0b10:
      if (!bits(hw2, 15, 15)) return alu_writing(bits(hw2, 11, 8) == kPc ? kNone : bits(hw2, 11, 8));
      // branches and miscellaneous control
      if (bits(hw2, 12, 12)) return make(TimingClass::Branch);  // B.W, BL
      if (bits(hw2, 14, 14)) return make(TimingClass::Alu);     // BLX immediate: not on this core
      return make(bits(hw1, 9, 7) == 0b111 ? TimingClass::Alu
                                           : TimingClass::Branch);  // MSR, MRS, hints, barriers; B<cc>.W
    default:
      if (bits(hw1, 10, 9) == 0b00) return decode_single(hw1, hw2);
      if (bits(hw1, 10, 8) == 0b010) return alu_writing(bits(hw2, 11, 8) == kPc ? kNone : bits(hw2, 11, 8));
      if (bits(hw1, 10, 8) == 0b011) return decode_multiply(hw1, hw2);
      return make(TimingClass::Alu);  // coprocessor
  }
}

// Significant bits of a value: of its magnitude when it is signed.
int significant_bits(std::uint32_t value, bool is_signed) {
  if (is_signed && static_cast<std::int32_t>(value) < 0) value = ~value;
  return 32 - std::countl_zero(value);
}

// From `least` to `most` cycles, spread evenly over `span` steps of `extent`.
std::uint32_t spread(std::uint32_t least, std::uint32_t most, int extent, int span) {
  if (extent <= 0) return least;
  if (extent >= span) return most;
  return least + static_cast<std::uint32_t>(((most - least) * static_cast<std::uint32_t>(extent) + span - 1) / span);
}

}  // namespace

Instruction timing_of(std::uint16_t first, std::uint16_t second) {
  if (bits(first, 15, 11) < 0b11101) return decode_narrow(first);
  Instruction wide = decode_wide(first, second);
  wide.size = 4;
  return wide;
}

const ClassTiming& class_timing(TimingClass timing) { return kClassTimings[static_cast<int>(timing)]; }

// Long multiplies by how many bits beyond 16 the larger operand has; divides
// by how many bits the quotient has, from the operands' leading zeros.
std::uint32_t operand_cycles(const Instruction& instruction, std::uint32_t a, std::uint32_t b) {
  const ClassTiming& row = class_timing(instruction.timing);
  const bool is_signed = instruction.is_signed;
  if (instruction.timing == TimingClass::Divide) {
    if (b == 0) return row.cycles;  // the quotient is 0
    const int quotient_bits = significant_bits(a, is_signed) - significant_bits(b, is_signed) + 1;
    return spread(row.cycles, row.most, quotient_bits, 32);
  }
  const int larger = std::max(significant_bits(a, is_signed), significant_bits(b, is_signed));
  return spread(row.cycles, row.most, larger - 16, 16);
}

}  // namespace vistrel::core
