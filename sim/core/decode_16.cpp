// The 16-bit Thumb encodings of ARMv7-M, by the manual's decode tables.
#include "decode_fields.h"

namespace vistrel::core {

using namespace fields;

namespace {

// Rd = Rn OP operand2 with the low registers of a 16-bit encoding.
Decoded data(Op o, std::uint32_t rd, std::uint32_t rn, SetFlags flags) {
  Decoded d = op(o);
  d.rd = reg(rd);
  d.rn = reg(rn);
  d.setflags = flags;
  return d;
}

Decoded with_immediate(Decoded d, std::uint32_t imm) {
  d.operand = Operand2::Immediate;
  d.imm = imm;
  return d;
}

Decoded with_register(Decoded d, std::uint32_t rm) {
  d.operand = Operand2::ShiftedRegister;
  d.rm = reg(rm);
  return d;
}

Decoded single(Op o, std::uint32_t rt, std::uint32_t rn, std::uint32_t imm) {
  Decoded d = op(o);
  d.rd = reg(rt);
  d.rn = reg(rn);
  d.imm = imm;
  return d;
}

Decoded register_offset(Op o, std::uint32_t rt, std::uint32_t rn, std::uint32_t rm) {
  Decoded d = single(o, rt, rn, 0);
  d.rm = reg(rm);
  d.operand = Operand2::ShiftedRegister;
  return d;
}

Decoded shift_and_move(std::uint16_t hw) {
  const std::uint32_t rd = bits(hw, 2, 0), rm = bits(hw, 5, 3), imm5 = bits(hw, 10, 6);
  const std::uint32_t opcode = bits(hw, 12, 11);
  if (opcode == 0 && imm5 == 0) {  // MOVS Rd, Rm (MOV T2)
    Decoded d = with_register(data(Op::Mov, rd, 0, SetFlags::Yes), rm);
    d.it_rule = ItRule::NotInside;
    return d;
  }
  Decoded d = data(Op::Mov, rd, 0, SetFlags::OutsideIt);
  d.rm = reg(rm);
  immediate_shift(d, opcode, imm5);
  return d;
}

Decoded add_subtract(std::uint16_t hw) {
  const std::uint32_t rd = bits(hw, 2, 0), rn = bits(hw, 5, 3), field = bits(hw, 8, 6);
  const Op o = bit(hw, 9) ? Op::Sub : Op::Add;
  Decoded d = data(o, rd, rn, SetFlags::OutsideIt);
  return bit(hw, 10) ? with_immediate(d, field) : with_register(d, field);
}

Decoded immediate_8(std::uint16_t hw) {
  static constexpr Op kOps[4] = {Op::Mov, Op::Cmp, Op::Add, Op::Sub};
  const Op o = kOps[bits(hw, 12, 11)];
  const std::uint32_t rdn = bits(hw, 10, 8);
  return with_immediate(data(o, rdn, rdn, o == Op::Cmp ? SetFlags::Yes : SetFlags::OutsideIt), bits(hw, 7, 0));
}

Decoded data_processing(std::uint16_t hw) {
  const std::uint32_t rdn = bits(hw, 2, 0), rm = bits(hw, 5, 3);
  static constexpr Op kOps[16] = {Op::And, Op::Eor, Op::Mov, Op::Mov, Op::Mov, Op::Adc, Op::Sbc, Op::Mov,
                                  Op::Tst, Op::Rsb, Op::Cmp, Op::Cmn, Op::Orr, Op::Mul, Op::Bic, Op::Mvn};
  const std::uint32_t opcode = bits(hw, 9, 6);
  const Op o = kOps[opcode];
  const bool compare = o == Op::Tst || o == Op::Cmp || o == Op::Cmn;
  Decoded d = data(o, rdn, rdn, compare ? SetFlags::Yes : SetFlags::OutsideIt);
  switch (opcode) {
    case 0x2:
    case 0x3:
    case 0x4:
    case 0x7: {  // LSL, LSR, ASR, ROR by a register
      static constexpr Shift kShifts[8] = {Shift::Lsl, Shift::Lsl, Shift::Lsl, Shift::Lsr,
                                           Shift::Asr, Shift::Lsl, Shift::Lsl, Shift::Ror};
      d.operand = Operand2::RegisterShift;
      d.shift = kShifts[opcode];
      d.rm = reg(rm);
      return d;
    }
    case 0x9:  // RSBS Rd, Rn, #0
      d.rn = reg(rm);
      return with_immediate(d, 0);
    case 0xD:  // MULS Rdm, Rn, Rdm
      d.rn = reg(rm);
      d.rm = reg(rdn);
      return d;
    default:
      return with_register(d, rm);
  }
}

Decoded special_data_and_branch(std::uint16_t hw) {
  const std::uint32_t rdn = bit(hw, 7) << 3 | bits(hw, 2, 0), rm = bits(hw, 6, 3);
  switch (bits(hw, 9, 8)) {
    case 0b00: {  // ADD Rdn, Rm
      if (rdn == 15 && rm == 15) return unpredictable("ADD (register) T2: n == 15 && m == 15");
      Decoded d = with_register(data(Op::Add, rdn, rdn, SetFlags::No), rm);
      if (rdn == 15) d.it_rule = ItRule::LastOrOutside;
      return d;
    }
    case 0b01:  // CMP Rn, Rm
      if (rdn < 8 && rm < 8) return unpredictable("CMP (register) T2: n < 8 && m < 8");
      if (rdn == 15 || rm == 15) return unpredictable("CMP (register) T2: n == 15 || m == 15");
      return with_register(data(Op::Cmp, 0, rdn, SetFlags::Yes), rm);
    case 0b10: {  // MOV Rd, Rm
      Decoded d = with_register(data(Op::Mov, rdn, 0, SetFlags::No), rm);
      if (rdn == 15) d.it_rule = ItRule::LastOrOutside;
      return d;
    }
    default: {  // BX, BLX
      if (bits(hw, 2, 0) != 0) return unpredictable("BX/BLX: bits [2:0] are (0)");
      const bool link = bit(hw, 7);
      if (link && rm == 15) return unpredictable("BLX (register): m == 15");
      Decoded d = op(link ? Op::Blx : Op::Bx);
      d.rm = reg(rm);
      d.it_rule = ItRule::LastOrOutside;
      return d;
    }
  }
}

Decoded load_store_register(std::uint16_t hw) {
  static constexpr Op kOps[8] = {Op::Str, Op::Strh, Op::Strb, Op::Ldrsb, Op::Ldr, Op::Ldrh, Op::Ldrb, Op::Ldrsh};
  return register_offset(kOps[bits(hw, 11, 9)], bits(hw, 2, 0), bits(hw, 5, 3), bits(hw, 8, 6));
}

Decoded load_store_immediate(std::uint16_t hw) {
  const std::uint32_t rt = bits(hw, 2, 0), rn = bits(hw, 5, 3), imm5 = bits(hw, 10, 6);
  const bool load = bit(hw, 11);
  switch (bits(hw, 15, 12)) {
    case 0x6:
      return single(load ? Op::Ldr : Op::Str, rt, rn, imm5 * 4);
    case 0x7:
      return single(load ? Op::Ldrb : Op::Strb, rt, rn, imm5);
    case 0x8:
      return single(load ? Op::Ldrh : Op::Strh, rt, rn, imm5 * 2);
    default:
      return single(load ? Op::Ldr : Op::Str, bits(hw, 10, 8), 13, bits(hw, 7, 0) * 4);  // SP-relative
  }
}

Decoded multiple(Op o, std::uint32_t rn, std::uint16_t list, bool writeback) {
  Decoded d = op(o);
  d.rn = reg(rn);
  d.list = list;
  d.writeback = writeback;
  if (list == 0) return unpredictable("LDM/STM/PUSH/POP: no registers");
  if (list & 0x8000) d.it_rule = ItRule::LastOrOutside;
  return d;
}

Decoded miscellaneous(std::uint16_t hw) {
  const std::uint32_t low3 = bits(hw, 2, 0), mid3 = bits(hw, 5, 3);
  switch (bits(hw, 11, 8)) {
    case 0x0: {  // ADD SP, SP, #imm / SUB SP, SP, #imm
      Decoded d = with_immediate(data(bit(hw, 7) ? Op::Sub : Op::Add, 13, 13, SetFlags::No), bits(hw, 6, 0) * 4);
      return d;
    }
    case 0x1:
    case 0x3:
    case 0x9:
    case 0xB: {  // CBZ, CBNZ
      Decoded d = op(bit(hw, 11) ? Op::Cbnz : Op::Cbz);
      d.rn = reg(low3);
      d.imm = bit(hw, 9) << 6 | bits(hw, 7, 3) << 1;
      d.it_rule = ItRule::NotInside;
      return d;
    }
    case 0x2: {  // SXTH, SXTB, UXTH, UXTB
      static constexpr Op kOps[4] = {Op::Sxth, Op::Sxtb, Op::Uxth, Op::Uxtb};
      Decoded d = op(kOps[bits(hw, 7, 6)]);
      d.rd = reg(low3);
      d.rm = reg(mid3);
      return d;
    }
    case 0x4:
    case 0x5:  // PUSH, LR in bit 8
      return multiple(Op::Stmdb, 13, static_cast<std::uint16_t>(bits(hw, 7, 0) | bit(hw, 8) << 14), true);
    case 0xC:
    case 0xD:  // POP, PC in bit 8
      return multiple(Op::Ldm, 13, static_cast<std::uint16_t>(bits(hw, 7, 0) | bit(hw, 8) << 15), true);
    case 0x6: {                                               // CPS: 1011 0110 011 im 0 0 I F
      if (bits(hw, 7, 5) == 0b010) return other_extension();  // SETEND: the A and R profiles'
      if (bits(hw, 7, 5) != 0b011 || bits(hw, 3, 2) != 0) return undefined();
      if (bits(hw, 1, 0) == 0) return unpredictable("CPS: neither I nor F");
      Decoded d = op(Op::Cps);
      d.imm = bits(hw, 4, 0);
      d.it_rule = ItRule::NotInside;
      return d;
    }
    case 0xA: {  // REV, REV16, REVSH
      static constexpr Op kOps[4] = {Op::Rev, Op::Rev16, Op::Undefined, Op::Revsh};
      Decoded d = op(kOps[bits(hw, 7, 6)]);
      d.rd = reg(low3);
      d.rm = reg(mid3);
      return d;
    }
    case 0xE: {
      Decoded d = op(Op::Bkpt);
      d.imm = bits(hw, 7, 0);
      return d;
    }
    case 0xF: {
      if (bits(hw, 3, 0) == 0) {  // hints; the unallocated ones execute as NOP
        static constexpr Op kHints[5] = {Op::Nop, Op::Yield, Op::Wfe, Op::Wfi, Op::Sev};
        return op(bits(hw, 7, 4) < 5 ? kHints[bits(hw, 7, 4)] : Op::Nop);
      }
      const std::uint32_t firstcond = bits(hw, 7, 4), mask = bits(hw, 3, 0);
      if (firstcond == 0xF) return unpredictable("IT: firstcond == 1111");
      if (firstcond == 0xE && bit_count(mask) != 1) return unpredictable("IT: AL with more than one instruction");
      Decoded d = op(Op::It);
      d.imm = bits(hw, 7, 0);
      d.it_rule = ItRule::NotInside;
      return d;
    }
    default:
      return undefined();
  }
}

}  // namespace

Decoded decode_16(std::uint16_t hw) {
  switch (bits(hw, 15, 12)) {
    case 0x0:
    case 0x1:
      return bits(hw, 12, 11) == 0b11 ? add_subtract(hw) : shift_and_move(hw);
    case 0x2:
    case 0x3:
      return immediate_8(hw);
    case 0x4:
      if (bits(hw, 11, 10) == 0b00) return data_processing(hw);
      if (bits(hw, 11, 10) == 0b01) return special_data_and_branch(hw);
      return single(Op::Ldr, bits(hw, 10, 8), 15, bits(hw, 7, 0) * 4);  // LDR (literal)
    case 0x5:
      return load_store_register(hw);
    case 0x6:
    case 0x7:
    case 0x8:
    case 0x9:
      return load_store_immediate(hw);
    case 0xA: {  // ADR, ADD Rd, SP, #imm
      const std::uint32_t rd = bits(hw, 10, 8), imm = bits(hw, 7, 0) * 4;
      if (!bit(hw, 11)) {
        Decoded d = op(Op::Adr);
        d.rd = reg(rd);
        d.imm = imm;
        return d;
      }
      return with_immediate(data(Op::Add, rd, 13, SetFlags::No), imm);
    }
    case 0xB:
      return miscellaneous(hw);
    case 0xC: {  // STM Rn!, LDM Rn(!)
      const std::uint32_t rn = bits(hw, 10, 8);
      const auto list = static_cast<std::uint16_t>(bits(hw, 7, 0));
      if (!bit(hw, 11)) {
        // the base stored after its own write-back: an UNKNOWN value
        if ((list >> rn & 1) && (list & ((1u << rn) - 1)))
          return unpredictable("STM T1: Rn in the list and not its lowest register");
        return multiple(Op::Stm, rn, list, true);
      }
      return multiple(Op::Ldm, rn, list, !(list >> rn & 1));
    }
    case 0xD: {
      const std::uint32_t cond = bits(hw, 11, 8);
      if (cond == 0xE) return undefined();  // UDF
      if (cond == 0xF) {
        Decoded d = op(Op::Svc);
        d.imm = bits(hw, 7, 0);
        return d;
      }
      Decoded d = op(Op::B);
      d.cond = static_cast<std::uint8_t>(cond);
      d.imm = static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(bits(hw, 7, 0))) * 2);
      d.it_rule = ItRule::NotInside;
      return d;
    }
    default: {  // 0xE: B, 11100 imm11
      Decoded d = op(Op::B);
      const std::uint32_t imm11 = bits(hw, 10, 0);
      d.imm = static_cast<std::uint32_t>(static_cast<std::int32_t>(imm11 << 21) >> 20);
      d.it_rule = ItRule::LastOrOutside;
      return d;
    }
  }
}

}  // namespace vistrel::core
