#include "code_blocks.h"

#include "memory_map.h"

namespace vistrel::board {

namespace {

bool in_flash(std::uint32_t pc) { return pc >= memory::kFlashBase && pc - memory::kFlashBase + 4 <= memory::kFlashSize; }

// What the cost of the instruction at `pc` and the state after it depend on.
// After a branch (outside an IT block) that is the kind of refill and whether
// the stack pointer moved: the fetch starts on a new line, and nothing
// pipelines or folds across a branch.
CoreTiming::Pipeline cost_key(const CoreTiming::Pipeline& pipeline, std::uint32_t pc) {
  if (pipeline.next_pc == pc || pipeline.it_left != 0) return pipeline;
  CoreTiming::Pipeline key;
  key.refill = pipeline.refill;
  key.moved_sp = pipeline.moved_sp;
  return key;
}

}  // namespace

// IT and the instructions it covers, the hints (WFI, WFE and SEV among
// them), CPS and MSR, which may unmask a pending exception, and SVC, BKPT
// and UDF, which trap.
bool CodeBlocks::counted_alone(std::uint32_t pc) const {
  if (!in_flash(pc)) return true;
  const std::uint32_t offset = pc - memory::kFlashBase;
  const auto first = static_cast<std::uint16_t>(flash_[offset] | flash_[offset + 1] << 8);
  const bool it_or_hint = (first & 0xFF00) == 0xBF00;
  const bool masks = (first & 0xFFE8) == 0xB660 || (first & 0xFFE0) == 0xF380;
  const bool trap = (first & 0xFE00) == 0xDE00 || (first & 0xFF00) == 0xBE00;
  return it_interiors_[offset / 2] || it_or_hint || masks || trap || !timing_.fixed_cost(pc);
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
  if (index_.empty()) index_.assign(memory::kFlashSize / 2, kUnjudged);
  std::uint32_t& slot = index_[(pc - memory::kFlashBase) / 2];
  if (slot == kUnjudged) {
    if (counted_alone(pc)) {
      slot = kAlone;
    } else {
      slot = kFirstBlock + static_cast<std::uint32_t>(blocks_.size());
      blocks_.emplace_back();
    }
  }
  if (slot == kAlone) return nullptr;
  CodeBlock& block = blocks_[slot - kFirstBlock];
  const CoreTiming::Pipeline key = cost_key(timing_.pipeline(), pc);
  const std::uint32_t setting = timing_.fetch_setting();
  if (block.steps.empty() || !(block.entry == key) || block.fetch_setting != setting) {
    block.entry = key;
    block.fetch_setting = setting;
    work_out(block, pc);
  }
  return &block;
}

void CodeBlocks::clear() {
  index_.clear();
  blocks_.clear();
}

}  // namespace vistrel::board
