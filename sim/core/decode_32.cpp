// The 32-bit Thumb-2 encodings of ARMv7-M as the Cortex-M3 implements them
// (no DSP extension, no coprocessors), by the manual's decode tables.
#include "decode_fields.h"

namespace vistrel::core {

using namespace fields;

namespace {

Decoded coprocessor() { return op(Op::Coprocessor); }

// The data-processing opcodes shared by the modified-immediate and
// shifted-register groups, with what Rd == 15 (S set) or Rn == 15 turn them into.
struct DataOpcode {
  Op op;
  Op with_rd_pc;  // the compare it becomes when Rd == 15 and S == 1
  Op with_rn_pc;  // the move it becomes when Rn == 15
  bool logical;   // carry from the shifter, Rn == 13 unpredictable
};
constexpr DataOpcode kNoOpcode{Op::Undefined, Op::Undefined, Op::Undefined, false};
constexpr DataOpcode kDataOpcodes[16] = {
    {Op::And, Op::Tst, Op::Undefined, true},
    {Op::Bic, Op::Undefined, Op::Undefined, true},
    {Op::Orr, Op::Undefined, Op::Mov, true},
    {Op::Orn, Op::Undefined, Op::Mvn, true},
    {Op::Eor, Op::Teq, Op::Undefined, true},
    kNoOpcode,
    kNoOpcode,
    kNoOpcode,
    {Op::Add, Op::Cmn, Op::Undefined, false},
    kNoOpcode,
    {Op::Adc, Op::Undefined, Op::Undefined, false},
    {Op::Sbc, Op::Undefined, Op::Undefined, false},
    kNoOpcode,
    {Op::Sub, Op::Cmp, Op::Undefined, false},
    {Op::Rsb, Op::Undefined, Op::Undefined, false},
    kNoOpcode,
};

bool is_compare(Op o) { return o == Op::Tst || o == Op::Teq || o == Op::Cmp || o == Op::Cmn; }

// Which of Rd, Rn the opcode may not name, as the manual's per-instruction rules say.
Decoded data_operands(Decoded d, std::uint32_t rd, std::uint32_t rn, bool setflags, std::uint32_t opcode) {
  const DataOpcode& row = kDataOpcodes[opcode];
  d.op = row.op;
  if (d.op == Op::Undefined) return undefined();
  if (rd == 15 && setflags && row.with_rd_pc != Op::Undefined) d.op = row.with_rd_pc;
  if (rn == 15 && row.with_rn_pc != Op::Undefined) d.op = row.with_rn_pc;
  d.rd = reg(rd);
  d.rn = reg(rn);
  d.setflags = setflags || is_compare(d.op) ? SetFlags::Yes : SetFlags::No;
  const bool move = d.op == Op::Mov || d.op == Op::Mvn;
  const bool sp_arith = (d.op == Op::Add || d.op == Op::Sub || d.op == Op::Cmp || d.op == Op::Cmn) && rn == 13;
  if (!is_compare(d.op) && (rd == 15 || (rd == 13 && !sp_arith && !(move && d.operand != Operand2::Immediate))))
    return unpredictable("data processing: Rd is SP or PC");
  if (!move && (rn == 15 || (rn == 13 && !sp_arith))) return unpredictable("data processing: Rn is SP or PC");
  return d;
}

// ThumbExpandImm_C()
bool expand_immediate(std::uint32_t imm12, std::uint32_t& value, std::uint8_t& carry) {
  const std::uint32_t imm8 = bits(imm12, 7, 0);
  carry = 2;
  if (bits(imm12, 11, 10) == 0) {
    switch (bits(imm12, 9, 8)) {
      case 0:
        value = imm8;
        return true;
      case 1:
        value = imm8 << 16 | imm8;
        break;
      case 2:
        value = imm8 << 24 | imm8 << 8;
        break;
      default:
        value = imm8 * 0x0101'0101u;
        break;
    }
    return imm8 != 0;
  }
  const std::uint32_t unrotated = 0x80 | bits(imm12, 6, 0), rotation = bits(imm12, 11, 7);
  value = unrotated >> rotation | unrotated << (32 - rotation);
  carry = static_cast<std::uint8_t>(value >> 31);
  return true;
}

Decoded modified_immediate(std::uint16_t hw1, std::uint16_t hw2) {
  Decoded d;
  const std::uint32_t imm12 = bit(hw1, 10) << 11 | bits(hw2, 14, 12) << 8 | bits(hw2, 7, 0);
  if (!expand_immediate(imm12, d.imm, d.imm_carry)) return unpredictable("ThumbExpandImm: a zero pattern");
  d.operand = Operand2::Immediate;
  d = data_operands(d, bits(hw2, 11, 8), bits(hw1, 3, 0), bit(hw1, 4), bits(hw1, 8, 5));
  if (d.op != Op::Unpredictable && !kDataOpcodes[bits(hw1, 8, 5)].logical) d.imm_carry = 2;
  return d;
}

Decoded shifted_register(std::uint16_t hw1, std::uint16_t hw2) {
  if (bits(hw1, 8, 5) == 0b0110) return other_extension();  // PKHBT, PKHTB
  if (bit(hw2, 15)) return unpredictable("data processing (shifted register): bit 15 is (0)");
  Decoded d;
  immediate_shift(d, bits(hw2, 5, 4), bits(hw2, 14, 12) << 2 | bits(hw2, 7, 6));
  d.rm = reg(bits(hw2, 3, 0));
  if (bad_reg(d.rm) && !(d.rm == 13 && bits(hw1, 8, 5) == 0b0010 && bits(hw1, 3, 0) == 15))
    return unpredictable("data processing (shifted register): Rm is SP or PC");
  const std::uint32_t rd = bits(hw2, 11, 8), rn = bits(hw1, 3, 0);
  d = data_operands(d, rd, rn, bit(hw1, 4), bits(hw1, 8, 5));
  if (d.op == Op::Mov) {
    const bool plain = d.shift == Shift::Lsl && d.amount == 0;
    if (d.setflags == SetFlags::Yes || !plain ? bad_reg(rd) || bad_reg(d.rm) : (rd == 13 && d.rm == 13))
      return unpredictable("MOV (register) T3 / shift (immediate): SP or PC");
  }
  if ((d.op == Op::Add || d.op == Op::Sub) && rn == 13 && rd == 13 && !(d.shift == Shift::Lsl && d.amount <= 3))
    return unpredictable("ADD/SUB (SP plus register): SP with a shift other than LSL #0-3");
  return d;
}

Decoded plain_immediate(std::uint16_t hw1, std::uint16_t hw2) {
  const std::uint32_t rn = bits(hw1, 3, 0), rd = bits(hw2, 11, 8);
  const std::uint32_t imm3 = bits(hw2, 14, 12), imm8 = bits(hw2, 7, 0), i = bit(hw1, 10);
  const std::uint32_t lsb = imm3 << 2 | bits(hw2, 7, 6), field = bits(hw2, 4, 0);
  Decoded d;
  d.rd = reg(rd);
  d.rn = reg(rn);
  switch (bits(hw1, 8, 4)) {
    case 0b00000:  // ADDW, ADR T3
    case 0b01010:  // SUBW, ADR T2
      d.imm = i << 11 | imm3 << 8 | imm8;
      if (rn == 15) {
        if (bad_reg(rd)) return unpredictable("ADR: Rd is SP or PC");
        d.op = Op::Adr;
        if (bit(hw1, 7)) d.imm = 0u - d.imm;
        return d;
      }
      if (rd == 15 || (rd == 13 && rn != 13)) return unpredictable("ADDW/SUBW: Rd is SP or PC");
      d.op = bit(hw1, 7) ? Op::Sub : Op::Add;
      return d;
    case 0b00100:  // MOVW
    case 0b01100:  // MOVT
      if (bad_reg(rd)) return unpredictable("MOVW/MOVT: Rd is SP or PC");
      d.op = bit(hw1, 7) ? Op::Movt : Op::Mov;
      d.imm = rn << 12 | i << 11 | imm3 << 8 | imm8;
      return d;
    case 0b10000:
    case 0b10010:  // SSAT
    case 0b11000:
    case 0b11010:  // USAT
      if (i || bit(hw2, 5)) return unpredictable("SSAT/USAT: a (0) bit set");
      if (bit(hw1, 5) && lsb == 0) return other_extension();  // SSAT16, USAT16
      if (bad_reg(rd) || bad_reg(rn)) return unpredictable("SSAT/USAT: SP or PC");
      d.op = bit(hw1, 7) ? Op::Usat : Op::Ssat;
      immediate_shift(d, bit(hw1, 5) ? 2u : 0u, lsb);  // ASR when sh, else LSL
      d.rm = d.rn;
      d.width = static_cast<std::uint8_t>(d.op == Op::Ssat ? field + 1 : field);
      return d;
    case 0b10100:  // SBFX
    case 0b11100:  // UBFX
      if (i || bit(hw2, 5)) return unpredictable("SBFX/UBFX: a (0) bit set");
      if (bad_reg(rd) || bad_reg(rn)) return unpredictable("SBFX/UBFX: SP or PC");
      if (lsb + field + 1 > 32) return unpredictable("SBFX/UBFX: the field passes bit 31");
      d.op = bit(hw1, 7) ? Op::Ubfx : Op::Sbfx;
      d.amount = static_cast<std::uint8_t>(lsb);
      d.width = static_cast<std::uint8_t>(field + 1);
      return d;
    case 0b10110:  // BFI, BFC
      if (i || bit(hw2, 5)) return unpredictable("BFI/BFC: a (0) bit set");
      if (bad_reg(rd) || rn == 13) return unpredictable("BFI/BFC: SP or PC");
      if (field < lsb) return unpredictable("BFI/BFC: msbit < lsb");
      d.op = rn == 15 ? Op::Bfc : Op::Bfi;
      d.amount = static_cast<std::uint8_t>(lsb);
      d.width = static_cast<std::uint8_t>(field - lsb + 1);
      return d;
    default:
      return undefined();
  }
}

Decoded move_special(Op o, std::uint32_t r, std::uint32_t sysm) {
  const bool valid = sysm <= 3 || (sysm >= 5 && sysm <= 9) || (sysm >= 16 && sysm <= 20);
  if (!valid) return unpredictable("MRS/MSR: a reserved SYSm");
  if (bad_reg(r)) return unpredictable("MRS/MSR: SP or PC");
  Decoded d = op(o);
  d.rd = d.rn = reg(r);
  d.imm = sysm;
  return d;
}

Decoded branches_and_control(std::uint16_t hw1, std::uint16_t hw2) {
  const std::uint32_t op1 = bits(hw2, 14, 12), opcode = bits(hw1, 10, 4);
  const std::uint32_t s = bit(hw1, 10), j1 = bit(hw2, 13), j2 = bit(hw2, 11);
  if (bit(op1, 0)) {  // B T4, BL
    const std::uint32_t i1 = !(j1 ^ s), i2 = !(j2 ^ s);
    const std::uint32_t imm = s << 24 | i1 << 23 | i2 << 22 | bits(hw1, 9, 0) << 12 | bits(hw2, 10, 0) << 1;
    Decoded d = op(bit(op1, 2) ? Op::Bl : Op::B);
    d.imm = static_cast<std::uint32_t>(static_cast<std::int32_t>(imm << 7) >> 7);
    d.it_rule = ItRule::LastOrOutside;
    return d;
  }
  if (bit(op1, 2)) return undefined();      // BLX (immediate): no ARM state
  if ((opcode & 0b0111000) != 0b0111000) {  // B<c> T3
    Decoded d = op(Op::B);
    d.cond = static_cast<std::uint8_t>(bits(hw1, 9, 6));
    const std::uint32_t imm = s << 20 | j2 << 19 | j1 << 18 | bits(hw1, 5, 0) << 12 | bits(hw2, 10, 0) << 1;
    d.imm = static_cast<std::uint32_t>(static_cast<std::int32_t>(imm << 11) >> 11);
    d.it_rule = ItRule::NotInside;
    return d;
  }
  if (op1 == 0b010 && opcode == 0b1111111) return undefined();  // UDF.W
  if (op1 != 0b000 && op1 != 0b010) return undefined();         // op1 0x0: bit 13 is a (0) of what follows
  switch (opcode) {
    case 0b0111000:
    case 0b0111001: {  // MSR: 10 (0) 0 mask (0)(0) SYSm
      if (bit(hw1, 4) || bit(hw2, 13) || bits(hw2, 9, 8)) return unpredictable("MSR: (0) bits set");
      if (bits(hw2, 11, 10) != 0b10) return unpredictable("MSR: mask other than 10 without the DSP extension");
      return move_special(Op::Msr, bits(hw1, 3, 0), bits(hw2, 7, 0));
    }
    case 0b0111010: {                                 // hints: 11110 0111 010 (1)(1)(1)(1) 10 (0) 0 (0) 000 hint
      if (bits(hw2, 10, 8) != 0) return undefined();  // CPS.W: not in this profile
      if (bits(hw1, 3, 0) != 0xF || bit(hw2, 13) || bit(hw2, 11)) return unpredictable("hint: (1)/(0) bits wrong");
      static constexpr Op kHints[5] = {Op::Nop, Op::Yield, Op::Wfe, Op::Wfi, Op::Sev};
      return op(bits(hw2, 7, 0) < 5 ? kHints[bits(hw2, 7, 0)] : Op::Nop);
    }
    case 0b0111011:  // CLREX, DSB, DMB, ISB: 11110 0111 011 (1)(1)(1)(1) 10 (0) 0 (1)(1)(1)(1) op option
      if (bits(hw1, 3, 0) != 0xF || bit(hw2, 13) || bits(hw2, 11, 8) != 0xF)
        return unpredictable("CLREX/DSB/DMB/ISB: (1)/(0) bits wrong");
      switch (bits(hw2, 7, 4)) {
        case 0b0010:
          if (bits(hw2, 3, 0) != 0xF) return unpredictable("CLREX: bits [3:0] are (1)");
          return op(Op::Clrex);
        case 0b0100:
        case 0b0101:
        case 0b0110:
          return op(Op::Barrier);
        default:
          return undefined();
      }
    case 0b0111110:
    case 0b0111111:  // MRS: 10 (0) 0 Rd SYSm
      if (bit(hw2, 13) || bits(hw1, 3, 0) != 0xF || bit(hw1, 4)) return unpredictable("MRS: (1)/(0) bits wrong");
      return move_special(Op::Mrs, bits(hw2, 11, 8), bits(hw2, 7, 0));
    default:
      return undefined();
  }
}

Decoded load_store_multiple(std::uint16_t hw1, std::uint16_t hw2) {
  const std::uint32_t rn = bits(hw1, 3, 0), kind = bits(hw1, 8, 7);
  const bool load = bit(hw1, 4), writeback = bit(hw1, 5);
  if (kind == 0b00 || kind == 0b11) return undefined();  // SRS, RFE: not in this profile
  Decoded d = op(load ? (kind == 0b01 ? Op::Ldm : Op::Ldmdb) : (kind == 0b01 ? Op::Stm : Op::Stmdb));
  d.rn = reg(rn);
  d.list = hw2;
  d.writeback = writeback;
  if (bit(hw2, 13)) return unpredictable("LDM/STM: SP in the list");
  if (!load && bit(hw2, 15)) return unpredictable("STM: PC in the list");
  if (load && bit(hw2, 15) && bit(hw2, 14)) return unpredictable("LDM: both LR and PC in the list");
  if (rn == 15 || bit_count(hw2) < 2) return unpredictable("LDM/STM: Rn is PC, or fewer than 2 registers");
  if (writeback && (hw2 >> rn & 1)) return unpredictable("LDM/STM: write-back with Rn in the list");
  if (load && bit(hw2, 15)) d.it_rule = ItRule::LastOrOutside;
  return d;
}

Decoded exclusive(Op o, std::uint32_t rt, std::uint32_t rn, std::uint32_t status, std::uint32_t imm) {
  if (bad_reg(rt) || rn == 15) return unpredictable("LDREX/STREX: Rt is SP or PC, or Rn is PC");
  if (o == Op::Strex || o == Op::Strexb || o == Op::Strexh) {
    if (bad_reg(status)) return unpredictable("STREX: Rd is SP or PC");
    if (status == rn || status == rt) return unpredictable("STREX: Rd is Rn or Rt");
  }
  Decoded d = op(o);
  d.rd = reg(rt);
  d.rn = reg(rn);
  d.ra = reg(status);
  d.imm = imm;
  return d;
}

Decoded load_store_dual(std::uint16_t hw1, std::uint16_t hw2) {
  const std::uint32_t op1 = bits(hw1, 8, 7), op2 = bits(hw1, 5, 4), op3 = bits(hw2, 7, 4);
  const std::uint32_t rn = bits(hw1, 3, 0), rt = bits(hw2, 15, 12), rt2 = bits(hw2, 11, 8);
  if (op1 == 0b00 && op2 == 0b00) return exclusive(Op::Strex, rt, rn, rt2, bits(hw2, 7, 0) * 4);
  if (op1 == 0b00 && op2 == 0b01) {
    if (rt2 != 15) return unpredictable("LDREX: bits [11:8] are (1)");
    return exclusive(Op::Ldrex, rt, rn, 0, bits(hw2, 7, 0) * 4);
  }
  // op3 1xxx: the load-acquire and store-release of ARMv8-M; 0111: LDREXD
  // and STREXD, of ARMv7-A and R
  if (op1 == 0b01 && (op2 == 0b00 || op2 == 0b01) && ((op3 & 0b1000) || op3 == 0b0111)) return other_extension();
  if (op1 == 0b01 && op2 == 0b00) {  // STREXB, STREXH
    if (op3 != 0b0100 && op3 != 0b0101) return undefined();
    if (rt2 != 15) return unpredictable("STREXB/STREXH: bits [11:8] are (1)");
    return exclusive(op3 == 0b0100 ? Op::Strexb : Op::Strexh, rt, rn, bits(hw2, 3, 0), 0);
  }
  if (op1 == 0b01 && op2 == 0b01) {  // TBB, TBH, LDREXB, LDREXH
    if (op3 == 0b0000 || op3 == 0b0001) {
      if (bits(hw2, 15, 8) != 0xF0) return unpredictable("TBB/TBH: bits [15:8] are (1)(1)(1)(1)(0)(0)(0)(0)");
      const std::uint32_t rm = bits(hw2, 3, 0);
      if (rn == 13 || bad_reg(rm)) return unpredictable("TBB/TBH: Rn is SP or Rm is SP or PC");
      Decoded d = op(op3 ? Op::Tbh : Op::Tbb);
      d.rn = reg(rn);
      d.rm = reg(rm);
      d.it_rule = ItRule::LastOrOutside;
      return d;
    }
    if (op3 != 0b0100 && op3 != 0b0101) return undefined();
    if (rt2 != 15 || bits(hw2, 3, 0) != 15) return unpredictable("LDREXB/LDREXH: (1) bits clear");
    return exclusive(op3 == 0b0100 ? Op::Ldrexb : Op::Ldrexh, rt, rn, 0, 0);
  }
  // LDRD, STRD (immediate, literal)
  const bool load = bit(hw1, 4);
  Decoded d = op(load ? Op::Ldrd : Op::Strd);
  d.rd = reg(rt);
  d.ra = reg(rt2);
  d.rn = reg(rn);
  d.index = bit(hw1, 8);
  d.add = bit(hw1, 7);
  d.writeback = bit(hw1, 5);
  d.imm = bits(hw2, 7, 0) * 4;
  if (d.writeback && (rn == rt || rn == rt2)) return unpredictable("LDRD/STRD: write-back with Rn as Rt or Rt2");
  if (rn == 15 && (!load || d.writeback)) return unpredictable("LDRD/STRD: PC as base with write-back or a store");
  if (bad_reg(rt) || bad_reg(rt2)) return unpredictable("LDRD/STRD: Rt or Rt2 is SP or PC");
  if (load && rt == rt2) return unpredictable("LDRD: Rt == Rt2");
  return d;
}

// LDR, LDRB, LDRH, LDRSB, LDRSH, STR, STRB, STRH and the preload hints.
Decoded load_store_single(std::uint16_t hw1, std::uint16_t hw2) {
  const std::uint32_t rn = bits(hw1, 3, 0), rt = bits(hw2, 15, 12), size = bits(hw1, 6, 5);
  const bool load = bit(hw1, 4), is_signed = bit(hw1, 8);
  if (size == 3 || (is_signed && (!load || size == 2))) return undefined();
  static constexpr Op kLoads[2][3] = {{Op::Ldrb, Op::Ldrh, Op::Ldr}, {Op::Ldrsb, Op::Ldrsh, Op::Undefined}};
  static constexpr Op kStores[3] = {Op::Strb, Op::Strh, Op::Str};
  Decoded d = op(load ? kLoads[is_signed][size] : kStores[size]);
  d.rd = reg(rt);
  d.rn = reg(rn);
  if (rn == 15) {  // literal: U in bit 7, a 12-bit offset
    if (!load) return undefined();
    d.add = bit(hw1, 7);
    d.imm = bits(hw2, 11, 0);
  } else if (bit(hw1, 7)) {  // positive 12-bit offset
    d.imm = bits(hw2, 11, 0);
  } else if (bit(hw2, 11)) {  // 8-bit offset: 1 P U W
    d.index = bit(hw2, 10);
    d.add = bit(hw2, 9);
    d.writeback = bit(hw2, 8);
    d.imm = bits(hw2, 7, 0);
    if (!d.index && !d.writeback) return undefined();
    // P U W = 1 1 0: the unprivileged forms (LDRT, STRT ...), privileged here as in Handler mode;
    // with Rt == 15 they are no memory hint
    if (d.index && d.add && !d.writeback && bad_reg(rt))
      return unpredictable("LDRT/STRT and the other unprivileged forms: Rt is SP or PC");
  } else {
    if (bits(hw2, 10, 6) != 0) return undefined();
    d.operand = Operand2::ShiftedRegister;
    d.rm = reg(bits(hw2, 3, 0));
    d.amount = static_cast<std::uint8_t>(bits(hw2, 5, 4));
    if (bad_reg(d.rm)) return unpredictable("load/store (register): Rm is SP or PC");
  }
  if (load && rt == 15 && size != 2) {  // PLD, PLI and the unallocated memory hints
    if (d.writeback) return unpredictable("memory hint with write-back");
    return op(Op::Nop);
  }
  if (d.writeback && rn == rt) return unpredictable("load/store: write-back with Rn == Rt");
  if (size != 2 && rt == 13) return unpredictable("byte/halfword load/store: Rt is SP");
  if (!load && rt == 15) return unpredictable("store: Rt is PC");
  if (load && rt == 15) d.it_rule = ItRule::LastOrOutside;
  return d;
}

Decoded data_processing_register(std::uint16_t hw1, std::uint16_t hw2) {
  if (bits(hw2, 15, 12) != 0xF) return undefined();
  const std::uint32_t op1 = bits(hw1, 7, 4), op2 = bits(hw2, 7, 4);
  const std::uint32_t rn = bits(hw1, 3, 0), rd = bits(hw2, 11, 8), rm = bits(hw2, 3, 0);
  Decoded d;
  d.rd = reg(rd);
  d.rn = reg(rn);
  d.rm = reg(rm);
  if (op1 <= 0b0111 && op2 == 0) {  // LSL, LSR, ASR, ROR (register)
    static constexpr Shift kShifts[4] = {Shift::Lsl, Shift::Lsr, Shift::Asr, Shift::Ror};
    if (bad_reg(rd) || bad_reg(rn) || bad_reg(rm)) return unpredictable("shift (register): SP or PC");
    d.op = Op::Mov;
    d.operand = Operand2::RegisterShift;
    d.shift = kShifts[op1 >> 1];
    d.setflags = bit(op1, 0) ? SetFlags::Yes : SetFlags::No;
    return d;
  }
  if (op1 <= 0b0101 && (op2 & 0b1000)) {  // extends: SXTH, UXTH, SXTB, UXTB
    static constexpr Op kExtends[6] = {Op::Sxth, Op::Uxth, Op::Undefined, Op::Undefined, Op::Sxtb, Op::Uxtb};
    if (rn != 15 || kExtends[op1] == Op::Undefined) return other_extension();  // the adding and 16-bit forms
    if (bit(hw2, 6)) return unpredictable("extend: bit 6 is (0)");
    if (bad_reg(rd) || bad_reg(rm)) return unpredictable("extend: SP or PC");
    d.op = kExtends[op1];
    d.amount = static_cast<std::uint8_t>(bits(hw2, 5, 4) * 8);
    return d;
  }
  if ((op1 & 0b1100) == 0b1000 && (op2 & 0b1100) == 0b1000) {  // REV, REV16, RBIT, REVSH, CLZ
    static constexpr Op kMisc[4][4] = {{Op::Undefined, Op::Undefined, Op::Undefined, Op::Undefined},
                                       {Op::Rev, Op::Rev16, Op::Rbit, Op::Revsh},
                                       {Op::Undefined, Op::Undefined, Op::Undefined, Op::Undefined},
                                       {Op::Clz, Op::Undefined, Op::Undefined, Op::Undefined}};
    d.op = kMisc[op1 & 3][op2 & 3];
    if (d.op == Op::Undefined)  // QADD, QSUB, QDADD, QDSUB, SEL
      return (op1 & 3) == 0 || ((op1 & 3) == 2 && (op2 & 3) == 0) ? other_extension() : undefined();
    if (rn != rm) return unpredictable("REV/RBIT/CLZ: the two Rm fields differ");
    if (bad_reg(rd) || bad_reg(rm)) return unpredictable("REV/RBIT/CLZ: SP or PC");
    return d;
  }
  return (op1 & 0b1000) ? other_extension() : undefined();  // parallel add and subtract
}

Decoded multiply(std::uint16_t hw1, std::uint16_t hw2) {
  const std::uint32_t rn = bits(hw1, 3, 0), ra = bits(hw2, 15, 12), rd = bits(hw2, 11, 8), rm = bits(hw2, 3, 0);
  if (bits(hw1, 6, 4) != 0) return other_extension();  // SMLA<x><y>, SMUL<x><y>, SMMUL, SMUAD, USAD8 ...
  if (bits(hw2, 7, 6) != 0) return undefined();
  Decoded d;
  d.rd = reg(rd);
  d.rn = reg(rn);
  d.rm = reg(rm);
  d.ra = reg(ra);
  switch (bits(hw2, 5, 4)) {
    case 0b00:
      d.op = ra == 15 ? Op::Mul : Op::Mla;
      break;
    case 0b01:
      d.op = Op::Mls;
      break;
    default:
      return undefined();
  }
  if (bad_reg(rd) || bad_reg(rn) || bad_reg(rm) || (d.op != Op::Mul && bad_reg(ra)))
    return unpredictable("MUL/MLA/MLS: SP or PC");
  return d;
}

Decoded long_multiply(std::uint16_t hw1, std::uint16_t hw2) {
  const std::uint32_t rn = bits(hw1, 3, 0), lo = bits(hw2, 15, 12), hi = bits(hw2, 11, 8), rm = bits(hw2, 3, 0);
  const std::uint32_t op1 = bits(hw1, 6, 4), op2 = bits(hw2, 7, 4);
  Decoded d;
  d.rn = reg(rn);
  d.rm = reg(rm);
  d.rd = reg(lo);
  d.ra = reg(hi);
  if ((op1 == 0b001 || op1 == 0b011) && op2 == 0xF) {  // SDIV, UDIV
    if (lo != 15) return unpredictable("SDIV/UDIV: bits [15:12] are (1)");
    if (bad_reg(hi) || bad_reg(rn) || bad_reg(rm)) return unpredictable("SDIV/UDIV: SP or PC");
    d.op = op1 == 0b001 ? Op::Sdiv : Op::Udiv;
    d.rd = reg(hi);
    return d;
  }
  const bool dsp_long = (op1 == 0b100 && (op2 & 0b1100) == 0b1000) ||                    // SMLAL<x><y>
                        ((op1 == 0b100 || op1 == 0b101) && (op2 & 0b1110) == 0b1100) ||  // SMLALD, SMLSLD
                        (op1 == 0b110 && op2 == 0b0110);                                 // UMAAL
  if (dsp_long) return other_extension();
  if (op2 != 0) return undefined();
  static constexpr Op kLong[8] = {Op::Smull, Op::Undefined, Op::Umull, Op::Undefined,
                                  Op::Smlal, Op::Undefined, Op::Umlal, Op::Undefined};
  d.op = kLong[op1];
  if (d.op == Op::Undefined) return undefined();
  if (bad_reg(lo) || bad_reg(hi) || bad_reg(rn) || bad_reg(rm)) return unpredictable("long multiply: SP or PC");
  if (lo == hi) return unpredictable("long multiply: RdLo == RdHi");
  return d;
}

}  // namespace

Decoded decode_32(std::uint16_t hw1, std::uint16_t hw2) {
  const std::uint32_t op1 = bits(hw1, 12, 11), op2 = bits(hw1, 10, 4);
  if (op1 == 0b01) {
    if ((op2 & 0b1100100) == 0b0000000) return load_store_multiple(hw1, hw2);
    if ((op2 & 0b1100100) == 0b0000100) return load_store_dual(hw1, hw2);
    if ((op2 & 0b1100000) == 0b0100000) return shifted_register(hw1, hw2);
    return coprocessor();
  }
  if (op1 == 0b10) {
    if (bit(hw2, 15)) return branches_and_control(hw1, hw2);
    return bit(hw1, 9) ? plain_immediate(hw1, hw2) : modified_immediate(hw1, hw2);
  }
  if ((op2 & 0b1000000) != 0) return coprocessor();
  if ((op2 & 0b1110001) == 0b0000000) return load_store_single(hw1, hw2);  // stores
  if ((op2 & 0b1110001) == 0b0010000) return other_extension();            // Advanced SIMD element and structure
  if ((op2 & 0b1100001) == 0b0000001 && (op2 & 0b0000110) != 0b0000110) return load_store_single(hw1, hw2);
  if ((op2 & 0b1110000) == 0b0100000) return data_processing_register(hw1, hw2);
  if ((op2 & 0b1111000) == 0b0110000) return multiply(hw1, hw2);
  if ((op2 & 0b1111000) == 0b0111000) return long_multiply(hw1, hw2);
  return undefined();
}

Decoded decode(std::uint16_t first, std::uint16_t second) {
  const bool wide = is_wide(first);
  Decoded d = wide ? decode_32(first, second) : decode_16(first);
  d.size = wide ? 4 : 2;
  d.timing = timing_of(first, second);
  const ClassTiming& row = class_timing(d.timing.timing);
  d.cycles = static_cast<std::uint8_t>(row.cycles + (row.per_register ? d.timing.registers : 0));
  d.refill = static_cast<std::uint8_t>(row.refill);
  return d;
}

}  // namespace vistrel::core
