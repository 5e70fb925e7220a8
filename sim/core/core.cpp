#include "core.h"

namespace vistrel::core {

namespace {

// The instruction's address in the record cache: one record per halfword,
// direct mapped.
constexpr std::size_t slot(std::uint32_t pc, std::size_t records) { return (pc >> 1) & (records - 1); }

}  // namespace

bool Core::condition_passed(unsigned cond) const {
  const std::uint32_t f = regs.apsr;
  const bool n = f & kFlagN, z = f & kFlagZ, c = f & kFlagC, v = f & kFlagV;
  bool result = false;
  switch (cond >> 1) {
    case 0:
      result = z;
      break;
    case 1:
      result = c;
      break;
    case 2:
      result = n;
      break;
    case 3:
      result = v;
      break;
    case 4:
      result = c && !z;
      break;
    case 5:
      result = n == v;
      break;
    case 6:
      result = n == v && !z;
      break;
    default:
      return true;  // AL, and 1111 which IT cannot name
  }
  return (cond & 1) ? !result : result;
}

void Core::fault(Fault kind, Context& c, std::uint32_t address) {
  c.result.event = Event::Fault;
  c.result.fault = kind;
  c.result.address = address;
}

void Core::branch(std::uint32_t target, Context& c) {
  c.next = target & ~1u;
  c.branched = true;
}

void Core::write(unsigned n, std::uint32_t value, Context& c) {
  if (n == kPc) {
    c.next = value & ~1u;
    c.branched = true;
  } else {
    regs.r[n] = n == kSp ? value & ~3u : value;
  }
}

void Core::write_pc_interworking(std::uint32_t value, Context& c) {
  if (regs.ipsr != 0 && (value >> 28) == 0xF) {
    c.result.event = Event::ExceptionReturn;
    c.result.address = value;
    c.next = value;
    return;
  }
  regs.thumb = value & 1;
  c.next = value & ~1u;
  c.branched = true;
}

bool Core::load(std::uint32_t address, unsigned size, std::uint32_t& value, bool always_aligned, Context& c) {
  if ((address & (size - 1)) && (always_aligned || config.unalign_trp)) {
    fault(Fault::Unaligned, c, address);
    return false;
  }
  if (!bus_.read(address, size, value)) {
    fault(Fault::DataBus, c, address);
    return false;
  }
  return true;
}

bool Core::store(std::uint32_t address, unsigned size, std::uint32_t value, bool always_aligned, Context& c) {
  if ((address & (size - 1)) && (always_aligned || config.unalign_trp)) {
    fault(Fault::Unaligned, c, address);
    return false;
  }
  if (!bus_.write(address, size, value)) {
    fault(Fault::DataBus, c, address);
    return false;
  }
  invalidate(address, address + size);
  return true;
}

void Core::invalidate(std::uint32_t from, std::uint32_t to) {
  // a 32-bit instruction may start in the halfword before
  for (std::uint32_t at = (from - 2) & ~1u; at != ((to + 1) & ~1u); at += 2) {
    Record& record = records_[slot(at, kRecords)];
    if (record.pc == at) record.pc = 1;
    if (to - from > 2 * kRecords) break;  // larger than the cache: everything was dropped on the way
  }
}

const Decoded* Core::fetch_and_decode(std::uint32_t pc, Context& c) {
  Record& record = records_[slot(pc, kRecords)];
  if (record.pc == pc) return &record.decoded;
  std::uint16_t first = 0, second = 0;
  if (!bus_.fetch(pc, first) || (is_wide(first) && !bus_.fetch(pc + 2, second))) {
    fault(Fault::InstructionBus, c, pc);
    return nullptr;
  }
  record.decoded = decode(first, second);
  record.pc = pc;
  return &record.decoded;
}

StepResult Core::step() {
  Context c{regs.r[kPc], 0, 0, false, {}};
  if (!regs.thumb) {
    fault(Fault::InvalidState, c);
    return c.result;
  }
  const Decoded* decoded = fetch_and_decode(c.pc, c);
  if (!decoded) return c.result;
  const Decoded& d = *decoded;
  c.next = c.pc + d.size;
  c.cycles = d.cycles;
  const bool in_it = regs.in_it_block();
  if (d.op == Op::Unpredictable || (in_it && d.it_rule == ItRule::NotInside) ||
      (in_it && d.it_rule == ItRule::LastOrOutside && !regs.last_in_it_block())) {
    c.result.event = Event::Unpredictable;
    c.result.why = d.op == Op::Unpredictable ? d.why : "a branch or IT inside an IT block, not its last instruction";
    return c.result;
  }
  // Within an IT block an instruction whose condition fails is skipped
  // before it is decoded further, undefined encodings included; BKPT is
  // unconditional.
  if (in_it && d.op != Op::Bkpt && !condition_passed(regs.itstate >> 4)) {
    regs.advance_it();
    regs.r[kPc] = c.next;
    c.result.cycles = 1;
    return c.result;
  }
  execute(d, c);
  if (c.result.event == Event::Fault || c.result.event == Event::Unpredictable) return c.result;
  if (in_it && d.op != Op::It) regs.advance_it();
  regs.r[kPc] = c.next;
  // a taken branch refills the pipeline: P cycles by how early its target is known
  if (c.branched) c.cycles += static_cast<std::uint32_t>(class_timing(d.timing.timing).refill);
  c.result.cycles = c.cycles;
  return c.result;
}

void Core::execute(const Decoded& d, Context& c) {
  if (d.op <= Op::Uxth) return execute_data(*this, d, c);
  if (d.op <= Op::Clrex) return execute_memory(*this, d, c);
  execute_control(*this, d, c);
}

}  // namespace vistrel::core
