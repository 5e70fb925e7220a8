#include "core.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <tuple>

namespace vistrel::core {

namespace {

// The instruction's address in the record cache: one record per halfword,
// direct mapped.
constexpr std::size_t slot(std::uint32_t pc, std::size_t records) { return (pc >> 1) & (records - 1); }

std::string hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

}  // namespace

void Core::fault(Fault kind, Context& c, std::uint32_t address) {
  c.result.event = Event::Fault;
  c.result.fault = kind;
  c.result.address = address;
}

void Core::branch(std::uint32_t target, Context& c) {
  c.next = target & ~1u;
  c.branched = true;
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

bool Core::unaligned(std::uint32_t address, Context& c) {
  fault(Fault::Unaligned, c, address);
  return false;
}

bool Core::load_from_bus(std::uint32_t address, unsigned size, std::uint32_t& value, Context& c) {
  if (bus_.read(address, size, value)) return true;
  fault(Fault::DataBus, c, address);
  return false;
}

bool Core::store_to_bus(std::uint32_t address, unsigned size, std::uint32_t value, Context& c) {
  if (!bus_.write(address, size, value)) {
    fault(Fault::DataBus, c, address);
    return false;
  }
  invalidate(address, address + size);
  return true;
}

void Core::map_direct_regions() {
  windows_ = {};
  code_window_ = {};
  code_.clear();
  for (Record& record : records_) record.pc = 1;
  const std::vector<DirectRegion> regions = bus_.direct_regions();
  std::array<std::uint8_t, std::tuple_size_v<decltype(windows_)>> claims{};
  for (const DirectRegion& region : regions) {
    if (region.size == 0) continue;
    const std::uint32_t last = region.base + (region.size - 1);
    for (std::uint32_t i = region.base >> kWindowBits; i <= last >> kWindowBits; ++i) ++claims[i];
  }
  // Regions over the same bytes share their records; bytes shared in part
  // would leave one region's records stale after a store through the other.
  const std::less<const std::uint8_t*> before;
  for (auto a = regions.begin(); a != regions.end(); ++a)
    for (auto b = a + 1; b != regions.end(); ++b)
      if ((a->bytes != b->bytes || a->size != b->size) && before(a->bytes, b->bytes + b->size) &&
          before(b->bytes, a->bytes + a->size))
        throw std::invalid_argument("the direct regions at " + hex(a->base) + " and " + hex(b->base) +
                                    " share part of their bytes");
  Decoded empty;
  empty.size = 0;
  for (const DirectRegion& region : regions) {
    if (region.size == 0) continue;
    auto code = std::find_if(code_.begin(), code_.end(), [&](const Code& c) {
      return c.bytes == region.bytes && c.records.size() == region.size / 2;
    });
    if (code == code_.end()) {
      code_.push_back({region.bytes, std::vector<Decoded>(region.size / 2, empty),
                       std::vector<std::uint8_t>((region.size >> kMarkBits) + 1)});
      code = code_.end() - 1;
    }
    const Window window{region.base,
                        region.data ? region.size : 0,
                        region.data && region.writable ? region.size : 0,
                        region.size & ~1u,
                        region.bytes,
                        code->records.data(),
                        code->marks.data()};
    const std::uint32_t last = region.base + (region.size - 1);
    // a window two regions share is left to the bus
    for (std::uint32_t i = region.base >> kWindowBits; i <= last >> kWindowBits; ++i)
      if (claims[i] == 1) windows_[i] = window;
  }
}

void Core::drop_records(const Window& w, std::uint32_t from, std::uint32_t to) {
  for (std::uint32_t i = from >> 1; i < std::min((to + 1) >> 1, w.fetchable >> 1); ++i) w.records[i].size = 0;
}

void Core::invalidate(std::uint32_t from, std::uint32_t to) {
  if (to <= from) return;
  const std::uint32_t start = from < 2 ? 0 : from - 2;  // a 32-bit instruction may start in the halfword before
  for (std::uint32_t i = start >> kWindowBits; i <= (to - 1) >> kWindowBits; ++i) {
    const Window& w = windows_[i];
    const std::uint64_t low = std::max<std::uint64_t>(start, w.base);
    const std::uint64_t high = std::min<std::uint64_t>(to, std::uint64_t{w.base} + w.fetchable);
    if (low < high)
      drop_records(w, static_cast<std::uint32_t>(low - w.base), static_cast<std::uint32_t>(high - w.base));
  }
  if (to - start > 2 * kRecords) {  // larger than the cache: all of it
    for (Record& record : records_) record.pc = 1;
    return;
  }
  for (std::uint32_t at = start & ~1u; at != ((to + 1) & ~1u); at += 2) {
    Record& record = records_[slot(at, kRecords)];
    if (record.pc == at) record.pc = 1;
  }
}

const Decoded* Core::decode_direct(const Window& w, std::uint32_t pc, Context& c) {
  const std::uint32_t offset = pc - w.base;
  std::uint16_t first = 0, second = 0;
  std::memcpy(&first, w.bytes + offset, 2);
  if (is_wide(first)) {
    if (offset + 4 <= w.fetchable)
      std::memcpy(&second, w.bytes + offset + 2, 2);
    else if (!bus_.fetch(pc + 2, second)) {
      fault(Fault::InstructionBus, c, pc);
      return nullptr;
    }
  }
  Decoded& record = w.records[offset >> 1];
  record = decode(first, second);
  w.marks[offset >> kMarkBits] = w.marks[(offset + record.size - 1) >> kMarkBits] = 1;
  return &record;
}

const Decoded* Core::fetch_and_decode(std::uint32_t pc, Context& c) {
  const Window& w = windows_[pc >> kWindowBits];
  const std::uint32_t offset = pc - w.base;
  if (offset < w.fetchable) {
    code_window_ = w;
    const Decoded& record = w.records[offset >> 1];
    return record.size ? &record : decode_direct(w, pc, c);
  }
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
  const std::uint32_t offset = c.pc - code_window_.base;
  const Decoded* decoded = offset < code_window_.fetchable && code_window_.records[offset >> 1].size
                               ? &code_window_.records[offset >> 1]
                               : fetch_and_decode(c.pc, c);
  if (!decoded) return c.result;
  const Decoded& d = *decoded;
  c.next = c.pc + d.size;
  c.cycles = d.cycles;
  const bool in_it = regs.in_it_block();
  if ((in_it || d.op == Op::Unpredictable) && !may_execute(d, c)) return c.result;
  execute(d, c);
  const Event event = c.result.event;
  if (event == Event::Fault || event == Event::Unpredictable) return c.result;
  if (in_it && d.op != Op::It) regs.advance_it();
  regs.r[kPc] = c.next;
  const std::uint32_t cycles = c.branched ? c.cycles + d.refill : c.cycles;
  // built afresh rather than copied from `c`, whose fields were stored one by one
  if (event == Event::Retired) return StepResult{Event::Retired, Fault::None, cycles, 0, nullptr};
  c.result.cycles = cycles;
  return c.result;
}

bool Core::may_execute(const Decoded& d, Context& c) {
  const bool in_it = regs.in_it_block();
  if (d.op == Op::Unpredictable || (in_it && d.it_rule == ItRule::NotInside) ||
      (in_it && d.it_rule == ItRule::LastOrOutside && !regs.last_in_it_block())) {
    c.result.event = Event::Unpredictable;
    c.result.why = d.op == Op::Unpredictable ? d.why : "a branch or IT inside an IT block, not its last instruction";
    return false;
  }
  // Within an IT block an instruction whose condition fails is skipped
  // before it is decoded further, undefined encodings included; BKPT is
  // unconditional.
  if (in_it && d.op != Op::Bkpt && !condition_passed(regs.itstate >> 4)) {
    regs.advance_it();
    regs.r[kPc] = c.next;
    c.result.cycles = 1;
    return false;
  }
  return true;
}

void Core::execute(const Decoded& d, Context& c) {
  if (d.op <= Op::Uxth) return execute_data(*this, d, c);
  if (d.op <= Op::Clrex) return execute_memory(*this, d, c);
  execute_control(*this, d, c);
}

}  // namespace vistrel::core
