// The board as a debugger sees it: registers, memory without side effects,
// breakpoints, watchpoints, halting and single steps.
//
// The instruction hook looks the breakpoints up after it has counted the
// instruction, so a breakpoint takes the count back: the instruction has not
// executed. A watchpoint is a range the engine watches; the access completes
// with its instruction, and the instruction hook stops the core before the
// next one. The debugger then sees the PC on the
// instruction that made the access, and its next step only shows it where the
// core already is: GDB steps over the instruction of a watchpoint, as on a
// core that traps before the access, and so reports the value on the
// instruction that follows the access.
#include <algorithm>
#include <cstring>

#include "board.h"

namespace vistrel::board {

namespace {

// The debugger's register numbers are the engine's, up to CONTROL.
static_assert(static_cast<int>(Reg::Control) == Board::kDebugRegisters - 1);

bool sees(WatchKind kind, bool write) { return kind == WatchKind::Access || (kind == WatchKind::Write) == write; }

}  // namespace

std::uint32_t Board::debug_register(int number) const {
  if (number == kPcRegister && access_pc_) return *access_pc_;
  return number >= 0 && number < kDebugRegisters ? engine_->reg(static_cast<Reg>(number)) : 0;
}

void Board::set_debug_register(int number, std::uint32_t value) {
  if (number < 0 || number >= kDebugRegisters) return;
  if (number == kPcRegister && access_pc_) {
    if (value == *access_pc_) return;  // the PC as read back: the step over the access is still to come
    access_pc_.reset();
  }
  poll_->interrupted();
  privileged_.reset();
  // the engine takes bit 0 of a PC written as the Thumb state, which this core never leaves
  if (number == kPcRegister) value |= 1u;
  engine_->set_reg(static_cast<Reg>(number), value);
}

// Flash (also seen at 0) and RAM, where bytes are simply memory.
std::uint8_t* Board::memory_cell(std::uint32_t address) {
  if (address < kFlashSize) return &flash_[address];
  if (address - kFlashBase < kFlashSize) return &flash_[address - kFlashBase];
  if (address - kRamBase < kRamSize) return &ram_[address - kRamBase];
  return nullptr;
}

std::optional<std::uint8_t> Board::peek_byte(std::uint32_t address) {
  if (const std::uint8_t* cell = memory_cell(address)) return *cell;
  if (bit_band::alias(address)) return peek_alias_byte(address);
  const std::uint32_t word_address = address & ~3u;
  const Block* block = block_at(word_address);
  if (!block) return std::nullopt;
  const auto word = block->model->peek(word_address - block->base);
  if (!word) return std::nullopt;
  return static_cast<std::uint8_t>(*word >> (address & 3u) * 8);
}

std::vector<std::uint8_t> Board::debug_read(std::uint32_t address, std::uint32_t length) {
  std::vector<std::uint8_t> bytes;
  for (std::uint32_t i = 0; i < length && address + i >= address; ++i) {
    const auto byte = peek_byte(address + i);
    if (!byte) break;
    bytes.push_back(*byte);
  }
  return bytes;
}

bool Board::debug_write(std::uint32_t address, const std::vector<std::uint8_t>& bytes) {
  if (bytes.empty()) return true;
  const auto size = static_cast<std::uint32_t>(bytes.size());
  const std::uint32_t last = address + size - 1;
  if (bytes.size() > kFlashSize + kRamSize || last < address) return false;
  poll_->interrupted();
  for (const std::uint32_t base : {0u, kFlashBase})
    if (address - base < kFlashSize && last - base < kFlashSize) {
      write_flash(address - base, bytes);
      return true;
    }
  if (address - kRamBase < kRamSize && last - kRamBase < kRamSize) {
    write_ram(address, bytes.data(), bytes.size());
    return true;
  }
  // peripheral registers: whole words only, as the core writes them
  if ((address & 3u) != 0 || (size & 3u) != 0) return false;
  bool written = true;
  debugger_writing_ = true;
  for (std::uint32_t offset = 0; offset < size && written; offset += 4) {
    const Block* block = block_at(address + offset);
    std::uint32_t value = 0;
    std::memcpy(&value, &bytes[offset], 4);
    written = bit_band::alias(address + offset) ? debug_alias_write(address + offset, value)
                                                : block && write_register(*block, address + offset, value);
  }
  debugger_writing_ = false;
  return written;
}

// The debugger changes the image.
void Board::write_flash(std::uint32_t offset, const std::vector<std::uint8_t>& bytes) {
  std::memcpy(&flash_[offset], bytes.data(), bytes.size());
  flash_changed(offset, offset + static_cast<std::uint32_t>(bytes.size()));
}

bool Board::set_breakpoint(std::uint32_t address) {
  if (breakpoints_.count(address) != 0) return true;
  if (breakpoints_.size() >= kMaxBreakpoints) return false;
  breakpoints_.insert(address);
  mark_breakpoint(address, true);
  return true;
}

void Board::clear_breakpoint(std::uint32_t address) {
  if (breakpoints_.erase(address) != 0) mark_breakpoint(address, false);
}

// Those in flash are marked per halfword too, for the instruction hook and
// the lines of straight-line code to look at cheaply.
void Board::mark_breakpoint(std::uint32_t address, bool set) {
  const std::uint32_t offset = address - kFlashBase;
  if (offset >= kFlashSize) return;
  if (breakpoint_at_.empty()) breakpoint_at_.assign(kFlashSize / 2, 0);
  breakpoint_at_[offset / 2] = set ? 1 : 0;
}

bool Board::holds_breakpoint(std::uint32_t pc) const {
  const std::uint32_t offset = pc - kFlashBase;
  if (offset < kFlashSize) return !breakpoint_at_.empty() && breakpoint_at_[offset / 2] != 0;
  return breakpoints_.count(pc) != 0;
}

// A line with a breakpoint on any of its instructions is not counted ahead:
// the core halts before that one.
bool Board::breakpoint_within(const CodeBlock& line) const {
  if (breakpoint_at_.empty()) return false;
  return std::any_of(line.steps.begin(), line.steps.end(), [this](const BlockStep& step) {
    return breakpoint_at_[(step.pc - kFlashBase) / 2] != 0;
  });
}

bool Board::set_watchpoint(std::uint32_t address, std::uint32_t length, WatchKind kind) {
  if (length == 0 || address + length - 1 < address || watchpoints_.size() >= kMaxWatchpoints) return false;
  // an access of up to 4 bytes that starts below the watched range can still overlap it
  const std::uint64_t first = address < 3 ? 0 : address - 3;
  const int id = engine_->watch(static_cast<std::uint32_t>(first), address + length - 1, kind != WatchKind::Write,
                                kind != WatchKind::Read);
  if (id < 0) return false;
  watchpoints_.push_back({address, length, kind, id});
  return true;
}

void Board::clear_watchpoint(std::uint32_t address, std::uint32_t length, WatchKind kind) {
  const auto it = std::find_if(watchpoints_.begin(), watchpoints_.end(), [&](const Watchpoint& w) {
    return w.address == address && w.length == length && w.kind == kind;
  });
  if (it == watchpoints_.end()) return;
  engine_->unwatch(it->id);
  watchpoints_.erase(it);
}

void Board::clear_breakpoints_and_watchpoints() {
  breakpoints_.clear();
  breakpoint_at_.clear();
  while (!watchpoints_.empty()) {
    const Watchpoint& w = watchpoints_.back();
    clear_watchpoint(w.address, w.length, w.kind);
  }
}

void Board::halt() {
  poll_->interrupted();
  debugger_halted_ = true;
}

StopReason Board::step() {
  if (access_pc_) {  // the instruction stepped over has made its access already
    access_pc_.reset();
    watch_hit_.reset();
    return StopReason::Halted;
  }
  set_limit(clock_.time_at(cycles_ + 1));
  return execute();
}

// After the instruction at `pc` has been counted: a breakpoint there halts
// the core before it. True when the count is taken back.
bool Board::check_breakpoint(std::uint32_t pc) {
  if (request_ != Request::None || !holds_breakpoint(pc)) return false;
  if (pc == step_over_) {
    step_over_ = kNoAddress;
    return false;
  }
  request_ = Request::Halt;
  watch_hit_.reset();
  poll_->interrupted();
  // a breakpoint inside an IT block halts the core after the block, as after
  // a watched access (on either engine, for now)
  if (it_interior(pc)) return false;
  // counted, but still to come
  cycles_ = cycles_before_;
  stores_ = stores_before_;
  timing_->uncount();
  last_pc_ = kNoAddress;  // not a branch to itself either
  engine_->stop();
  return true;
}

void Board::watched(bool write, std::uint32_t address, unsigned size) {
  if (request_ != Request::None) return;
  const std::uint64_t end = std::uint64_t{address} + size;
  for (const Watchpoint& w : watchpoints_) {
    if (!sees(w.kind, write) || end <= w.address || address >= std::uint64_t{w.address} + w.length) continue;
    request_ = Request::Halt;
    watch_hit_ = WatchHit{w.address, w.kind};
    access_pc_ = last_pc_;
    poll_->interrupted();  // before the read it sees, which must not skip a polling loop
    return;
  }
}

}  // namespace vistrel::board
