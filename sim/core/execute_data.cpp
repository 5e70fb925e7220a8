// Data processing, multiplies and divides, saturation, bit fields, byte
// reversal and extends.
#include <bit>

#include "alu.h"
#include "core.h"

namespace vistrel::core {

namespace {

void set_nzc(Registers& regs, std::uint32_t value, bool carry) {
  regs.apsr = (regs.apsr & (kFlagV | kFlagQ)) | (value & kFlagN) | (value == 0 ? kFlagZ : 0) | (carry ? kFlagC : 0);
}

void set_nzcv(Registers& regs, const alu::Sum& sum) {
  regs.apsr = (regs.apsr & kFlagQ) | (sum.value & kFlagN) | (sum.value == 0 ? kFlagZ : 0) | (sum.carry ? kFlagC : 0) |
              (sum.overflow ? kFlagV : 0);
}

bool sets_flags(const Core& core, const Decoded& d) {
  return d.setflags == SetFlags::Yes || (d.setflags == SetFlags::OutsideIt && !core.regs.in_it_block());
}

// operand2 and the shifter's carry out
alu::Result operand2(const Core& core, const Decoded& d, const Core::Context& c) {
  const bool carry = core.regs.apsr & kFlagC;
  switch (d.operand) {
    case Operand2::Immediate:
      return {d.imm, d.imm_carry == 2 ? carry : d.imm_carry == 1};
    case Operand2::ShiftedRegister:
      return alu::shift_c(core.read(d.rm, c), d.shift, d.amount, carry);
    default:  // by the bottom byte of Rm; the value is Rn
      return alu::shift_c(core.read(d.rn, c), d.shift, core.read(d.rm, c) & 0xFF, carry);
  }
}

void data_processing(Core& core, const Decoded& d, Core::Context& c) {
  Registers& regs = core.regs;
  const alu::Result op2 = operand2(core, d, c);
  // ADD and SUB with PC as Rn read Align(PC, 4) only for ADR; here PC + 4
  const std::uint32_t rn = d.operand == Operand2::RegisterShift ? 0 : core.read(d.rn, c);
  const bool carry = regs.apsr & kFlagC;
  const bool flags = sets_flags(core, d);
  std::uint32_t value = 0;
  bool logical = true, write = true;
  alu::Sum sum{};
  switch (d.op) {
    case Op::And:
      value = rn & op2.value;
      break;
    case Op::Tst:
      value = rn & op2.value;
      write = false;
      break;
    case Op::Eor:
      value = rn ^ op2.value;
      break;
    case Op::Teq:
      value = rn ^ op2.value;
      write = false;
      break;
    case Op::Orr:
      value = rn | op2.value;
      break;
    case Op::Orn:
      value = rn | ~op2.value;
      break;
    case Op::Bic:
      value = rn & ~op2.value;
      break;
    case Op::Mov:
      value = op2.value;
      break;
    case Op::Mvn:
      value = ~op2.value;
      break;
    default: {
      logical = false;
      switch (d.op) {
        case Op::Add:
          sum = alu::add_with_carry(rn, op2.value, false);
          break;
        case Op::Cmn:
          sum = alu::add_with_carry(rn, op2.value, false);
          write = false;
          break;
        case Op::Adc:
          sum = alu::add_with_carry(rn, op2.value, carry);
          break;
        case Op::Sub:
          sum = alu::add_with_carry(rn, ~op2.value, true);
          break;
        case Op::Cmp:
          sum = alu::add_with_carry(rn, ~op2.value, true);
          write = false;
          break;
        case Op::Sbc:
          sum = alu::add_with_carry(rn, ~op2.value, carry);
          break;
        default:
          sum = alu::add_with_carry(~rn, op2.value, true);
          break;  // RSB
      }
      value = sum.value;
    }
  }
  if (write) core.write(d.rd, value, c);
  if (!flags) return;
  if (logical)
    set_nzc(regs, value, op2.carry);
  else
    set_nzcv(regs, sum);
}

void set_nz(Registers& regs, std::uint32_t value) {
  regs.apsr = (regs.apsr & (kFlagC | kFlagV | kFlagQ)) | (value & kFlagN) | (value == 0 ? kFlagZ : 0);
}

void multiply(Core& core, const Decoded& d, Core::Context& c) {
  Registers& regs = core.regs;
  const std::uint32_t n = regs.r[d.rn], m = regs.r[d.rm];
  switch (d.op) {
    case Op::Mul: {
      const std::uint32_t value = n * m;
      regs.r[d.rd] = value;
      if (sets_flags(core, d)) set_nz(regs, value);
      return;
    }
    case Op::Mla:
      regs.r[d.rd] = n * m + regs.r[d.ra];
      return;
    case Op::Mls:
      regs.r[d.rd] = regs.r[d.ra] - n * m;
      return;
    default:
      break;
  }
  c.cycles = operand_cycles(d.timing, n, m);
  if (d.op == Op::Udiv || d.op == Op::Sdiv) {
    if (m == 0) {
      if (core.config.div_0_trp) return core.fault(Fault::DivideByZero, c);
      regs.r[d.rd] = 0;
      return;
    }
    if (d.op == Op::Udiv) {
      regs.r[d.rd] = n / m;
    } else if (n == 0x8000'0000 && m == 0xFFFF'FFFF) {
      regs.r[d.rd] = 0x8000'0000;  // the one quotient that does not fit
    } else {
      regs.r[d.rd] = static_cast<std::uint32_t>(static_cast<std::int32_t>(n) / static_cast<std::int32_t>(m));
    }
    return;
  }
  const std::uint64_t accumulated = std::uint64_t{regs.r[d.ra]} << 32 | regs.r[d.rd];
  std::uint64_t value = 0;
  switch (d.op) {
    case Op::Umull:
      value = std::uint64_t{n} * m;
      break;
    case Op::Smull:
      value = static_cast<std::uint64_t>(std::int64_t{static_cast<std::int32_t>(n)} * static_cast<std::int32_t>(m));
      break;
    case Op::Umlal:
      value = std::uint64_t{n} * m + accumulated;
      break;
    default:  // SMLAL
      value = static_cast<std::uint64_t>(std::int64_t{static_cast<std::int32_t>(n)} * static_cast<std::int32_t>(m)) +
              accumulated;
      break;
  }
  regs.r[d.rd] = static_cast<std::uint32_t>(value);
  regs.r[d.ra] = static_cast<std::uint32_t>(value >> 32);
}

std::uint32_t mask(unsigned width) { return width >= 32 ? 0xFFFF'FFFFu : (1u << width) - 1; }

void bits_and_bytes(Core& core, const Decoded& d) {
  Registers& regs = core.regs;
  const std::uint32_t m = regs.r[d.rm], n = regs.r[d.rn];
  std::uint32_t& rd = regs.r[d.rd];
  switch (d.op) {
    case Op::Ssat:
    case Op::Usat: {
      const std::uint32_t shifted = alu::shift_c(n, d.shift, d.amount, false).value;
      const std::int64_t operand = static_cast<std::int32_t>(shifted);
      const alu::Result r =
          d.op == Op::Ssat ? alu::signed_saturate(operand, d.width) : alu::unsigned_saturate(operand, d.width);
      rd = r.value;
      if (r.carry) regs.apsr |= kFlagQ;
      return;
    }
    case Op::Bfi:
      rd = (rd & ~(mask(d.width) << d.amount)) | ((n & mask(d.width)) << d.amount);
      return;
    case Op::Bfc:
      rd &= ~(mask(d.width) << d.amount);
      return;
    case Op::Ubfx:
      rd = (n >> d.amount) & mask(d.width);
      return;
    case Op::Sbfx: {
      const unsigned left = 32 - d.amount - d.width;
      rd = static_cast<std::uint32_t>(static_cast<std::int32_t>(n << left) >> (left + d.amount));
      return;
    }
    case Op::Clz:
      rd = static_cast<std::uint32_t>(std::countl_zero(m));
      return;
    case Op::Rbit: {
      std::uint32_t r = 0;
      for (int i = 0; i < 32; ++i) r |= ((m >> i) & 1) << (31 - i);
      rd = r;
      return;
    }
    case Op::Rev:
      rd = __builtin_bswap32(m);
      return;
    case Op::Rev16:
      rd = (m & 0xFF00'FF00) >> 8 | (m & 0x00FF'00FF) << 8;
      return;
    case Op::Revsh:
      rd = static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(m)) << 8) | ((m >> 8) & 0xFF);
      return;
    default: {  // extends, of Rm rotated right
      const std::uint32_t rotated = d.amount ? m >> d.amount | m << (32 - d.amount) : m;
      switch (d.op) {
        case Op::Sxtb:
          rd = static_cast<std::uint32_t>(std::int32_t{static_cast<std::int8_t>(rotated)});
          return;
        case Op::Sxth:
          rd = static_cast<std::uint32_t>(static_cast<std::int16_t>(rotated));
          return;
        case Op::Uxtb:
          rd = rotated & 0xFF;
          return;
        default:
          rd = rotated & 0xFFFF;
          return;
      }
    }
  }
}

}  // namespace

void execute_data(Core& core, const Decoded& d, Core::Context& c) {
  switch (d.op) {
    case Op::Adr:
      core.write(d.rd, ((c.pc + 4) & ~3u) + d.imm, c);
      return;
    case Op::Movt:
      core.regs.r[d.rd] = (core.regs.r[d.rd] & 0xFFFF) | d.imm << 16;
      return;
    case Op::Mul:
    case Op::Mla:
    case Op::Mls:
    case Op::Umull:
    case Op::Smull:
    case Op::Umlal:
    case Op::Smlal:
    case Op::Udiv:
    case Op::Sdiv:
      return multiply(core, d, c);
    default:
      if (d.op <= Op::Cmn) return data_processing(core, d, c);
      return bits_and_bytes(core, d);
  }
}

}  // namespace vistrel::core
