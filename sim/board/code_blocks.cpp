#include "code_blocks.h"

#include "exclusive_access.h"
#include "memory_map.h"

namespace vistrel::board {

namespace {

bool in_flash(std::uint32_t pc) {
  return pc >= memory::kFlashBase && pc - memory::kFlashBase + 4 <= memory::kFlashSize;
}

// After a branch outside an IT block the fetch starts on a new line, and
// nothing pipelines or folds across the branch.
bool after_branch(const CoreTiming::Pipeline& pipeline, std::uint32_t pc) {
  return pipeline.next_pc != pc && pipeline.it_left == 0;
}

}  // namespace

// Whether the line's cycles hold for the core's pipeline as it stands.
bool CodeBlocks::entered_as(const CodeBlock& block, const CoreTiming::Pipeline& pipeline, std::uint32_t pc) const {
  if (block.steps.empty() || block.fetch_setting != timing_.fetch_setting()) return false;
  if (block.after_branch)
    return after_branch(pipeline, pc) && block.entry.refill == pipeline.refill &&
           block.entry.moved_sp == pipeline.moved_sp;
  return block.entry == pipeline;
}

// IT and the instructions it covers, the hints (WFI, WFE and SEV among
// them), CPS and MSR, which may unmask a pending exception, SVC, BKPT and
// UDF, which trap, and LDREX and STREX, whose monitor the board keeps.
bool CodeBlocks::counted_alone(std::uint32_t pc) const {
  if (!in_flash(pc)) return true;
  const std::uint32_t offset = pc - memory::kFlashBase;
  const auto halfword = [this](std::uint32_t at) {
    return static_cast<std::uint16_t>(flash_[at] | flash_[at + 1] << 8);
  };
  const std::uint16_t first = halfword(offset);
  const bool it_or_hint = (first & 0xFF00) == 0xBF00;
  const bool masks = (first & 0xFFE8) == 0xB660 || (first & 0xFFE0) == 0xF380;
  const bool trap = (first & 0xFE00) == 0xDE00 || (first & 0xFF00) == 0xBE00;
  const bool exclusive = exclusive_access(first, halfword(offset + 2)) != Exclusive::None;
  return it_interiors_[offset / 2] || it_or_hint || masks || trap || exclusive || !timing_.fixed_cost(pc);
}

void CodeBlocks::work_out(CodeBlock& block, std::uint32_t pc) const {
  block.steps.clear();
  CoreTiming::Pipeline pipeline = block.entry;
  do {
    const std::uint32_t size = timing_.size_at(pc);
    BlockStep step{pc, 0, stores_[(pc - memory::kFlashBase) / 2] != 0, pipeline.moved_sp, {}};
    step.cycles = timing_.cycles(pipeline, pc, size);
    step.after = pipeline;
    block.steps.push_back(step);
    if (timing_.may_branch(pc)) break;
    pc += size;
  } while (block.steps.size() < kLongest && !counted_alone(pc));
}

const CodeBlock* CodeBlocks::from(std::uint32_t pc) {
  if (!in_flash(pc)) return nullptr;
  if (index_.empty()) index_.assign(memory::kFlashSize / 2, nullptr);
  CodeBlock*& slot = index_[(pc - memory::kFlashBase) / 2];
  if (!slot) slot = counted_alone(pc) ? &alone_ : &blocks_.emplace_back();
  if (slot == &alone_) return nullptr;
  CodeBlock& block = *slot;
  const CoreTiming::Pipeline& now = timing_.pipeline();
  if (!entered_as(block, now, pc)) {
    block.after_branch = after_branch(now, pc);
    block.entry = block.after_branch ? CoreTiming::Pipeline{} : now;
    block.entry.refill = now.refill;
    block.entry.moved_sp = now.moved_sp;
    block.fetch_setting = timing_.fetch_setting();
    work_out(block, pc);
  }
  return &block;
}

void CodeBlocks::clear() {
  index_.clear();
  blocks_.clear();
}

}  // namespace vistrel::board
