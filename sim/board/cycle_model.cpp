#include "cycle_model.h"

#include <algorithm>
#include <bit>

#include "board/chip/flash_interface.h"
#include "memory_map.h"

namespace vistrel::board {

namespace {

bool in_flash(std::uint32_t pc) {
  return pc < memory::kFlashSize || (pc >= memory::kFlashBase && pc - memory::kFlashBase < memory::kFlashSize);
}

}  // namespace

CoreTiming::CoreTiming(CycleModel model, const std::vector<std::uint8_t>& flash, const std::vector<std::uint8_t>& ram,
                       const FlashInterface& flash_interface, const Engine& engine)
    : model_(model), flash_(flash), ram_(ram), flash_interface_(flash_interface), engine_(engine) {
  const auto decode_at = [this](std::size_t i) {
    return core::timing_of(flash_halfword(2 * i), flash_halfword(2 * i + 2));
  };
  // Erased flash past the image decodes alike throughout: once is enough,
  // but for the last halfword, which nothing follows.
  constexpr std::uint16_t kErasedHalfword = memory::kErased << 8 | memory::kErased;
  flash_code_.assign(flash.size() / 2, core::timing_of(kErasedHalfword, kErasedHalfword));
  const std::size_t programmed = memory::programmed_extent(flash) / 2;
  for (std::size_t i = 0; i < programmed; ++i) flash_code_[i] = decode_at(i);
  if (!flash_code_.empty()) flash_code_.back() = decode_at(flash_code_.size() - 1);
}

std::uint16_t CoreTiming::flash_halfword(std::size_t at) const {
  return at + 1 < flash_.size() ? static_cast<std::uint16_t>(flash_[at] | flash_[at + 1] << 8) : std::uint16_t{0};
}

void CoreTiming::flash_changed(std::uint32_t from, std::uint32_t to) {
  for (std::size_t at = from >= 2 ? (from - 2) & ~1u : 0; at < to && at / 2 < flash_code_.size(); at += 2)
    flash_code_[at / 2] = core::timing_of(flash_halfword(at), flash_halfword(at + 2));
}

const Instruction& CoreTiming::instruction_at(std::uint32_t pc) {
  if (in_flash(pc)) return flash_instruction(pc);
  const std::uint32_t offset = pc - memory::kRamBase;
  const auto halfword = [&](std::uint32_t at) {
    return at + 1 < ram_.size() ? static_cast<std::uint16_t>(ram_[at] | ram_[at + 1] << 8) : std::uint16_t{0};
  };
  ram_instruction_ = core::timing_of(halfword(offset), halfword(offset + 2));
  return ram_instruction_;
}

std::uint32_t CoreTiming::operand_cycles(const Instruction& instruction) const {
  const std::uint32_t a = engine_.reg(general_reg(instruction.first & 15));
  const std::uint32_t b = engine_.reg(general_reg(instruction.second & 15));
  return core::operand_cycles(instruction, a, b);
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

  const core::ClassTiming& row = core::class_timing(instruction.timing);
  const bool branched = pc != pipeline.next_pc;
  std::uint32_t own = row.most > row.cycles ? operand_cycles(instruction)
                                            : row.cycles + (row.per_register ? instruction.registers : 0u);
  if (!branched && row.pipelined && pipeline.loaded != core::kNoRegister && pipeline.loaded != instruction.first &&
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
  pipeline.loaded = pipelining_load ? instruction.loaded : core::kNoRegister;
  pipeline.last_narrow = size == 2;
  return skipped + refill + fetch + own;
}

void CoreTiming::restart(std::uint32_t pc) {
  pipeline_.next_pc = pc;
  pipeline_.refill = Refill::None;
  pipeline_.loaded = core::kNoRegister;
  pipeline_.last_narrow = false;
  pipeline_.line = 0xFFFF'FFFF;
  pipeline_.line_cycles = 0;
  pipeline_.it_left = 0;
}

const Instruction& CoreTiming::flash_instruction(std::uint32_t pc) const {
  return flash_code_[(pc & (memory::kFlashSize - 1)) / 2];
}

bool CoreTiming::fixed_cost(std::uint32_t pc) const {
  const core::ClassTiming& row = core::class_timing(flash_instruction(pc).timing);
  return row.most == row.cycles;
}

bool CoreTiming::may_branch(std::uint32_t pc) const {
  return core::class_timing(flash_instruction(pc).timing).refill != Refill::None;
}

std::uint32_t CoreTiming::size_at(std::uint32_t pc) const { return flash_instruction(pc).size; }

std::uint32_t CoreTiming::fetch_setting() const {
  return flash_interface_.latency() << 1 | (flash_interface_.prefetch_on() ? 1u : 0u);
}

}  // namespace vistrel::board
