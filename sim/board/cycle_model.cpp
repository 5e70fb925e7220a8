#include "cycle_model.h"

#include <unicorn/unicorn.h>

#include <algorithm>
#include <bit>

#include "flash_interface.h"
#include "memory_map.h"

namespace vistrel::board {

namespace {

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

constexpr std::uint8_t kNone = 0xFF;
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

bool in_flash(std::uint32_t pc) {
  return pc < memory::kFlashSize || (pc >= memory::kFlashBase && pc - memory::kFlashBase < memory::kFlashSize);
}

// Decodes the Thumb-2 instruction that starts with halfword `first` (`second`
// follows it, used only by 32-bit encodings).
Instruction decode(std::uint16_t first, std::uint16_t second) {
  if (bits(first, 15, 11) < 0b11101) return decode_narrow(first);
  Instruction wide = decode_wide(first, second);
  wide.size = 4;
  return wide;
}

}  // namespace

CoreTiming::CoreTiming(CycleModel model, const std::vector<std::uint8_t>& flash, const std::vector<std::uint8_t>& ram,
                       const FlashInterface& flash_interface, uc_struct* uc)
    : model_(model), flash_(flash), ram_(ram), flash_interface_(flash_interface), uc_(uc) {
  const auto decode_at = [this](std::size_t i) { return decode(flash_halfword(2 * i), flash_halfword(2 * i + 2)); };
  // Erased flash past the image decodes alike throughout: once is enough,
  // but for the last halfword, which nothing follows.
  constexpr std::uint16_t kErasedHalfword = memory::kErased << 8 | memory::kErased;
  flash_code_.assign(flash.size() / 2, decode(kErasedHalfword, kErasedHalfword));
  const std::size_t programmed = memory::programmed_extent(flash) / 2;
  for (std::size_t i = 0; i < programmed; ++i) flash_code_[i] = decode_at(i);
  if (!flash_code_.empty()) flash_code_.back() = decode_at(flash_code_.size() - 1);
}

std::uint16_t CoreTiming::flash_halfword(std::size_t at) const {
  return at + 1 < flash_.size() ? static_cast<std::uint16_t>(flash_[at] | flash_[at + 1] << 8) : std::uint16_t{0};
}

void CoreTiming::flash_changed(std::uint32_t from, std::uint32_t to) {
  for (std::size_t at = from >= 2 ? (from - 2) & ~1u : 0; at < to && at / 2 < flash_code_.size(); at += 2)
    flash_code_[at / 2] = decode(flash_halfword(at), flash_halfword(at + 2));
}

const Instruction& CoreTiming::instruction_at(std::uint32_t pc) {
  if (in_flash(pc)) return flash_instruction(pc);
  const std::uint32_t offset = pc - memory::kRamBase;
  const auto halfword = [&](std::uint32_t at) {
    return at + 1 < ram_.size() ? static_cast<std::uint16_t>(ram_[at] | ram_[at + 1] << 8) : std::uint16_t{0};
  };
  ram_instruction_ = decode(halfword(offset), halfword(offset + 2));
  return ram_instruction_;
}

// Long multiplies by how many bits beyond 16 the larger operand has; divides
// by how many bits the quotient has, from the operands' leading zeros.
std::uint32_t CoreTiming::operand_cycles(const Instruction& instruction) const {
  static constexpr int kRegisters[16] = {UC_ARM_REG_R0,  UC_ARM_REG_R1, UC_ARM_REG_R2,  UC_ARM_REG_R3,
                                         UC_ARM_REG_R4,  UC_ARM_REG_R5, UC_ARM_REG_R6,  UC_ARM_REG_R7,
                                         UC_ARM_REG_R8,  UC_ARM_REG_R9, UC_ARM_REG_R10, UC_ARM_REG_R11,
                                         UC_ARM_REG_R12, UC_ARM_REG_SP, UC_ARM_REG_LR,  UC_ARM_REG_PC};
  std::uint32_t a = 0, b = 0;
  uc_reg_read(uc_, kRegisters[instruction.first & 15], &a);
  uc_reg_read(uc_, kRegisters[instruction.second & 15], &b);
  const ClassTiming& row = kClassTimings[static_cast<int>(instruction.timing)];
  const bool is_signed = instruction.is_signed;
  if (instruction.timing == TimingClass::Divide) {
    if (b == 0) return row.cycles;  // the quotient is 0
    const int quotient_bits = significant_bits(a, is_signed) - significant_bits(b, is_signed) + 1;
    return spread(row.cycles, row.most, quotient_bits, 32);
  }
  const int larger = std::max(significant_bits(a, is_signed), significant_bits(b, is_signed));
  return spread(row.cycles, row.most, larger - 16, 16);
}

// Wait states of the fetch: a branch reads its target's line from flash
// anew. Running on, the prefetch buffer has read the next 64-bit line while
// the current one executed, unless that took fewer cycles than a read of
// flash (1 + LATENCY); without prefetch every line waits LATENCY cycles.
std::uint32_t CoreTiming::fetch_cycles(Pipeline& pipeline, std::uint32_t pc, bool branched) const {
  if (!in_flash(pc)) {
    pipeline.line = 0xFFFF'FFFF;
    return 0;
  }
  const std::uint32_t latency = flash_interface_.latency();
  const std::uint32_t line = (pc & (memory::kFlashSize - 1)) >> 3;
  if (!branched && line == pipeline.line) return 0;
  std::uint32_t wait = latency;
  if (!branched && flash_interface_.prefetch_on())
    wait = 1 + latency > pipeline.line_cycles ? 1 + latency - pipeline.line_cycles : 0;
  pipeline.line = line;
  pipeline.line_cycles = 0;
  return wait;
}

// Instructions of an IT block whose condition fails do not come to the
// instruction hook: how many lie between the last one counted and `pc`, if
// `pc` follows them in the block or right after it, rather than being a
// branch target.
std::uint32_t CoreTiming::skipped_in_it_block(const Pipeline& pipeline, std::uint32_t pc) {
  std::uint32_t at = pipeline.next_pc;
  for (std::uint32_t skipped = 1; skipped <= pipeline.it_left; ++skipped) {
    at += instruction_at(at).size;
    if (at == pc) return skipped;
  }
  return 0;
}

std::uint32_t CoreTiming::cycles(std::uint32_t pc, std::uint32_t size) {
  counted_from_ = pipeline_;
  return cycles(pipeline_, pc, size);
}

std::uint32_t CoreTiming::cycles(Pipeline& pipeline, std::uint32_t pc, std::uint32_t size) {
  // each skipped instruction takes its cycle
  const std::uint32_t skipped = pc != pipeline.next_pc && pipeline.it_left > 0 ? skipped_in_it_block(pipeline, pc) : 0;
  if (skipped > 0) {
    pipeline.next_pc = pc;
    pipeline.it_left = static_cast<std::uint8_t>(pipeline.it_left - skipped);
    pipeline.line_cycles += skipped;
  }
  const Instruction& instruction = instruction_at(pc);
  pipeline.moved_sp = instruction.writes_sp;
  pipeline.it_left = instruction.timing == TimingClass::IfThen ? instruction.registers
                     : pipeline.it_left > 0                    ? static_cast<std::uint8_t>(pipeline.it_left - 1)
                                                               : 0;
  if (model_ == CycleModel::OneCycle) return 1 + skipped;

  const ClassTiming& row = kClassTimings[static_cast<int>(instruction.timing)];
  const bool branched = pc != pipeline.next_pc;
  std::uint32_t own = row.most > row.cycles ? operand_cycles(instruction)
                                            : row.cycles + (row.per_register ? instruction.registers : 0u);
  if (!branched && row.pipelined && pipeline.loaded != kNone && pipeline.loaded != instruction.first &&
      pipeline.loaded != instruction.second)
    own = row.pipelined;
  if (!branched && row.folds && pipeline.last_narrow) own = 0;

  std::uint32_t refill = 0;
  if (branched && pipeline.refill != Refill::None) {
    // a 32-bit target that straddles two words takes one more fetch
    refill = static_cast<std::uint32_t>(pipeline.refill) + (size == 4 && (pc & 2) ? 1 : 0);
    if (refill > 3) refill = 3;
  }
  const std::uint32_t fetch = fetch_cycles(pipeline, pc, branched);
  if (instruction.timing == TimingClass::LoadLiteral && in_flash(pc)) own += flash_interface_.latency();
  pipeline.line_cycles += own;

  pipeline.next_pc = pc + size;
  pipeline.refill = row.refill;
  const bool pipelining_load =
      instruction.timing == TimingClass::Load || instruction.timing == TimingClass::LoadLiteral;
  pipeline.loaded = pipelining_load ? instruction.loaded : kNone;
  pipeline.last_narrow = size == 2;
  return skipped + refill + fetch + own;
}

void CoreTiming::restart(std::uint32_t pc) {
  pipeline_.next_pc = pc;
  pipeline_.refill = Refill::None;
  pipeline_.loaded = kNone;
  pipeline_.last_narrow = false;
  pipeline_.line = 0xFFFF'FFFF;
  pipeline_.line_cycles = 0;
  pipeline_.it_left = 0;
}

const Instruction& CoreTiming::flash_instruction(std::uint32_t pc) const {
  return flash_code_[(pc & (memory::kFlashSize - 1)) / 2];
}

bool CoreTiming::fixed_cost(std::uint32_t pc) const {
  const ClassTiming& row = kClassTimings[static_cast<int>(flash_instruction(pc).timing)];
  return row.most == row.cycles;
}

bool CoreTiming::may_branch(std::uint32_t pc) const {
  return kClassTimings[static_cast<int>(flash_instruction(pc).timing)].refill != Refill::None;
}

std::uint32_t CoreTiming::size_at(std::uint32_t pc) const { return flash_instruction(pc).size; }

std::uint32_t CoreTiming::fetch_setting() const {
  return flash_interface_.latency() << 1 | (flash_interface_.prefetch_on() ? 1u : 0u);
}

}  // namespace vistrel::board
