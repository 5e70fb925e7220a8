// Loads and stores of every size and addressing mode, LDM/STM/PUSH/POP,
// LDRD/STRD and the exclusives with the local monitor.
#include <bit>

#include "core.h"

namespace vistrel::core {

namespace {

unsigned access_size(Op op) {
  switch (op) {
    case Op::Ldrb:
    case Op::Ldrsb:
    case Op::Strb:
    case Op::Ldrexb:
    case Op::Strexb:
      return 1;
    case Op::Ldrh:
    case Op::Ldrsh:
    case Op::Strh:
    case Op::Ldrexh:
    case Op::Strexh:
      return 2;
    default:
      return 4;
  }
}

std::uint32_t extend(Op op, std::uint32_t value) {
  switch (op) {
    case Op::Ldrsb:
      return static_cast<std::uint32_t>(static_cast<std::int8_t>(value));
    case Op::Ldrsh:
      return static_cast<std::uint32_t>(static_cast<std::int16_t>(value));
    default:
      return value;
  }
}

// The base for an immediate or register offset: PC-relative forms use Align(PC, 4).
std::uint32_t base(const Core& core, const Decoded& d, const Core::Context& c) {
  return d.rn == kPc ? (c.pc + 4) & ~3u : core.regs.r[d.rn];
}

void single(Core& core, const Decoded& d, Core::Context& c) {
  const unsigned size = access_size(d.op);
  const std::uint32_t rn = base(core, d, c);
  const std::uint32_t offset = d.operand == Operand2::ShiftedRegister ? core.regs.r[d.rm] << d.amount : d.imm;
  const std::uint32_t offset_address = d.add ? rn + offset : rn - offset;
  const std::uint32_t address = d.index ? offset_address : rn;
  const bool is_load = d.op <= Op::Ldrsh;
  if (is_load) {
    std::uint32_t value = 0;
    if (!core.load(address, size, value, false, c)) return;
    if (d.writeback) core.regs.r[d.rn] = offset_address;
    if (d.rd == kPc) {
      if (address & 3) {
        c.result.event = Event::Unpredictable;
        c.result.why = "LDR PC from an address not word aligned";
        return;
      }
      return core.write_pc_interworking(value, c);
    }
    core.write(d.rd, extend(d.op, value), c);
    return;
  }
  if (!core.store(address, size, core.read(d.rd, c), false, c)) return;
  if (d.writeback) core.regs.r[d.rn] = offset_address;
}

void dual(Core& core, const Decoded& d, Core::Context& c) {
  const std::uint32_t rn = base(core, d, c);
  const std::uint32_t offset_address = d.add ? rn + d.imm : rn - d.imm;
  const std::uint32_t address = d.index ? offset_address : rn;
  if (d.op == Op::Ldrd) {
    std::uint32_t low = 0, high = 0;
    if (!core.load(address, 4, low, true, c) || !core.load(address + 4, 4, high, true, c)) return;
    core.regs.r[d.rd] = low;
    core.regs.r[d.ra] = high;
  } else {
    if (!core.store(address, 4, core.regs.r[d.rd], true, c) || !core.store(address + 4, 4, core.regs.r[d.ra], true, c))
      return;
  }
  if (d.writeback) core.regs.r[d.rn] = offset_address;
}

// Ascending addresses whatever the direction, lowest register first.
void multiple(Core& core, const Decoded& d, Core::Context& c) {
  const std::uint32_t rn = core.regs.r[d.rn];
  const auto count = static_cast<std::uint32_t>(std::popcount(d.list));
  const bool before = d.op == Op::Ldmdb || d.op == Op::Stmdb;
  const std::uint32_t start = before ? rn - 4 * count : rn;
  const std::uint32_t end_value = before ? start : rn + 4 * count;
  std::uint32_t address = start;
  if (d.op == Op::Ldm || d.op == Op::Ldmdb) {
    std::uint32_t values[16] = {};
    for (unsigned i = 0; i < 16; ++i)
      if (d.list >> i & 1) {
        if (!core.load(address, 4, values[i], true, c)) return;
        address += 4;
      }
    for (unsigned i = 0; i < 15; ++i)
      if (d.list >> i & 1) core.regs.r[i] = values[i];
    if (d.writeback && !(d.list >> d.rn & 1)) core.regs.r[d.rn] = end_value;
    if (d.list & 0x8000) core.write_pc_interworking(values[15], c);
    return;
  }
  for (unsigned i = 0; i < 15; ++i)
    if (d.list >> i & 1) {
      if (!core.store(address, 4, core.regs.r[i], true, c)) return;
      address += 4;
    }
  if (d.writeback) core.regs.r[d.rn] = end_value;
}

void exclusive(Core& core, const Decoded& d, Core::Context& c) {
  const unsigned size = access_size(d.op);
  const std::uint32_t address = core.regs.r[d.rn] + d.imm;
  if (d.op == Op::Ldrex || d.op == Op::Ldrexb || d.op == Op::Ldrexh) {
    std::uint32_t value = 0;
    if (!core.load(address, size, value, true, c)) return;
    core.open_exclusive(address, size);
    core.regs.r[d.rd] = value;
    return;
  }
  if (!core.exclusive_open()) {
    if (address & (size - 1)) return core.fault(Fault::Unaligned, c, address);
    core.regs.r[d.ra] = 1;
    return;
  }
  if (!core.monitor_matches(address, size)) {
    c.result.event = Event::Unpredictable;
    c.result.why = "STREX to another address or size than the LDREX before it";
    return;
  }
  if (!core.store(address, size, core.regs.r[d.rd], true, c)) return;
  core.clear_exclusive();
  core.regs.r[d.ra] = 0;
}

}  // namespace

void execute_memory(Core& core, const Decoded& d, Core::Context& c) {
  switch (d.op) {
    case Op::Ldrd:
    case Op::Strd:
      return dual(core, d, c);
    case Op::Ldm:
    case Op::Ldmdb:
    case Op::Stm:
    case Op::Stmdb:
      return multiple(core, d, c);
    case Op::Clrex:
      return core.clear_exclusive();
    case Op::Ldrex:
    case Op::Ldrexb:
    case Op::Ldrexh:
    case Op::Strex:
    case Op::Strexb:
    case Op::Strexh:
      return exclusive(core, d, c);
    default:
      return single(core, d, c);
  }
}

}  // namespace vistrel::core
