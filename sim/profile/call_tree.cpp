#include "call_tree.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "board/memory_map.h"

namespace vistrel::profile {

namespace {

std::uint16_t halfword(const std::vector<std::uint8_t>& flash, std::uint32_t address) {
  const std::uint32_t offset = address - board::memory::kFlashBase;
  if (offset + 1 >= flash.size()) return 0;
  return static_cast<std::uint16_t>(flash[offset] | flash[offset + 1] << 8);
}

}  // namespace

CallTree::CallTree(const board::ElfImage& image, const std::vector<std::uint8_t>& flash, std::uint32_t initial_sp,
                   std::function<std::string(int)> exception_name)
    : image_(image),
      flash_(flash),
      exception_name_(std::move(exception_name)),
      functions_(image),
      steps_(kStepsKept) {
  nodes_.emplace_back();
  nodes_.front().costs.resize(1);
  frames_.push_back({&nodes_.front(), kNoReturn, 0, 0, true});
  main_stack_ = {initial_sp, &nodes_.front()};
}

// BL (32-bit, 11110 then 11x1) returns past its 4 bytes, BLX Rm past its 2.
std::uint32_t CallTree::call_return(std::uint32_t pc) const {
  const std::uint16_t first = halfword(flash_, pc);
  if ((first & 0xF800) == 0xF000 && (halfword(flash_, pc + 2) & 0xD000) == 0xD000) return pc + 4;
  if ((first & 0xFF87) == 0x4780) return pc + 2;
  return kNoReturn;
}

Node& CallTree::child(Node& parent, int function, std::uint32_t call_pc) {
  for (Node* node : parent.children)
    if (node->function == function && node->call_pc == call_pc) return *node;
  Node& node = nodes_.emplace_back();
  node.function = function;
  node.parent = &parent;
  node.call_pc = call_pc;
  const Function& f = functions_[function];
  node.code_start = f.start;
  node.costs.resize(f.end > f.start ? (f.end - f.start + 1) / 2 : 1);
  parent.children.push_back(&node);
  return node;
}

void CallTree::call(int function, std::uint32_t call_pc, std::uint32_t return_address) {
  Node& node = child(*frames_.back().node, function, call_pc);
  ++node.calls;
  remember({nullptr, &node, 0});
  const Function& f = functions_[function];
  frames_.push_back({&node, return_address, f.start, f.end, false});
}

void CallTree::pop_to(std::size_t depth) { frames_.resize(std::max<std::size_t>(depth, 1)); }

// The context `pc` runs in, the stack brought up to date for it.
Node& CallTree::enter(std::uint32_t pc) {
  const std::uint32_t returns_to = std::exchange(call_return_, kNoReturn);
  if (returns_to != kNoReturn && pc != returns_to) {
    call(functions_.at(pc), previous_pc_, returns_to);
    return *frames_.back().node;
  }
  const Frame& top = frames_.back();
  if (pc >= top.start && pc < top.end) return *top.node;
  // a return to a frame's caller, or further out
  for (std::size_t depth = frames_.size(); depth > 1; --depth)
    if (frames_[depth - 1].return_address == pc) {
      pop_to(depth - 1);
      if (pc >= frames_.back().start && pc < frames_.back().end) return *frames_.back().node;
      break;
    }
  const int function = functions_.at(pc);
  if (std::exchange(thread_starts_, false)) started_in_.push_back(functions_[function].name);
  const Frame& now = frames_.back();
  if (now.node->function == function) return *now.node;
  // from an exception's entry, or from the root, the code is called
  if (now.exception) {
    call(function, 0, kNoReturn);
    return *frames_.back().node;
  }
  // a jump into another function: a tail call, in its caller's place
  const Frame replaced = now;
  frames_.pop_back();
  call(function, replaced.node->call_pc, replaced.return_address);
  return *frames_.back().node;
}

// An exception return through another frame than its entry stacked
// switches threads: the one left waits for a return through its frame, and
// the one whose frame this is takes its stack back, or starts at the root.
void CallTree::switch_thread(std::uint32_t left, std::uint32_t resumed_through) {
  suspended_[left] = {frames_, previous_pc_, call_return_, thread_};
  const auto resumed = suspended_.find(resumed_through);
  if (resumed == suspended_.end()) {
    pop_to(1);
    previous_pc_ = call_return_ = kNoReturn;
    thread_ = threads_++;
    thread_starts_ = true;
    return;
  }
  frames_ = resumed->second.frames;
  previous_pc_ = resumed->second.previous_pc;
  call_return_ = resumed->second.call_return;
  thread_ = resumed->second.thread;
  suspended_.erase(resumed);
}

Cost& CallTree::cost_at(Node& node, std::uint32_t pc) {
  const std::size_t slot = (pc - node.code_start) / 2;
  return node.costs[slot < node.costs.size() ? slot : 0];
}

void CallTree::remember(const Step& step) {
  steps_[next_step_] = step;
  next_step_ = (next_step_ + 1) % kStepsKept;
  steps_kept_ = std::min(steps_kept_ + 1, kStepsKept);
}

void CallTree::retired(std::uint32_t pc, std::uint32_t cycles) {
  Node& node = enter(pc);
  Cost& cost = cost_at(node, pc);
  cost.cycles += cycles;
  cost.instructions += 1;
  total_ += cycles;
  remember({&cost, nullptr, cycles});
  previous_pc_ = pc;
  call_return_ = call_return(pc);
}

// The steps of the last `period` cycles, back to the instruction before them
// (the loop's previous iteration ends on one that takes cycles), again `times`
// times over.
void CallTree::repeated(std::uint64_t period, std::uint64_t times) {
  std::uint64_t sum = 0;
  std::size_t count = 0;
  const auto back = [this](std::size_t i) -> Step& { return steps_[(next_step_ + kStepsKept - 1 - i) % kStepsKept]; };
  while (count < steps_kept_ && (sum < period || back(count).cycles == 0)) sum += back(count++).cycles;
  if (sum != period) {
    // a loop longer than the steps kept: its cycles go to where it stands
    waited(previous_pc_, period * times);
    return;
  }
  for (std::size_t i = 0; i < count; ++i) {
    const Step& step = back(i);
    if (step.cost) {
      step.cost->cycles += times * step.cycles;
      step.cost->instructions += times;
    }
    if (step.called) step.called->calls += times;
  }
  total_ += period * times;
}

void CallTree::waited(std::uint32_t pc, std::uint64_t cycles) {
  Node& node = pc == previous_pc_ ? *frames_.back().node : enter(pc);
  cost_at(node, pc).cycles += cycles;
  total_ += cycles;
  call_return_ = kNoReturn;
}

void CallTree::exception_entered(int number, std::uint32_t cycles, std::uint32_t frame) {
  Node& node = child(*frames_.back().node, functions_.exception(number, exception_name_(number)), 0);
  ++node.calls;
  node.costs[0].cycles += cycles;
  total_ += cycles;
  frames_.push_back({&node, kNoReturn, 0, 0, true, frame, previous_pc_, call_return_});
  call_return_ = kNoReturn;
  previous_pc_ = kNoReturn;
}

void CallTree::exception_returned(int number, std::uint32_t cycles, std::uint32_t frame_at) {
  for (std::size_t depth = frames_.size(); depth > 1; --depth) {
    const Frame& frame = frames_[depth - 1];
    if (!frame.exception || functions_[frame.node->function].exception != number) continue;
    frame.node->costs[0].cycles += cycles;
    total_ += cycles;
    previous_pc_ = frame.previous_pc;
    call_return_ = frame.call_return;
    const std::uint32_t stacked = frame.stacked;
    pop_to(depth - 1);
    if (frame_at != stacked) switch_thread(stacked, frame_at);
    return;
  }
}

// The stack of the thread that runs, found in the data object that holds
// the stack pointer where the thread first uses it.
ProcessStack& CallTree::process_stack(std::uint32_t sp) {
  if (last_process_stack_ < process_stacks_.size() && process_stacks_[last_process_stack_].thread == thread_)
    return process_stacks_[last_process_stack_];
  for (std::size_t i = 0; i < process_stacks_.size(); ++i)
    if (process_stacks_[i].thread == thread_) {
      last_process_stack_ = i;
      return process_stacks_[i];
    }
  ProcessStack stack{thread_, started_in_[thread_], "", 0, sp, {sp, frames_.back().node}};
  for (const board::Symbol& symbol : image_.objects())
    if (symbol.size != 0 && sp >= symbol.address && sp <= symbol.address + symbol.size) {
      stack.object = symbol.name;
      stack.object_start = symbol.address;
      break;
    }
  last_process_stack_ = process_stacks_.size();
  return process_stacks_.emplace_back(stack);
}

void CallTree::stack_moved(std::uint32_t sp, bool process_stack_in_use) {
  if (!process_stack_in_use) {
    if (sp < main_stack_.sp) main_stack_ = {sp, frames_.back().node};
    return;
  }
  ProcessStack& stack = process_stack(sp);
  stack.top = std::max(stack.top, sp);
  if (sp < stack.deepest.sp) stack.deepest = {sp, frames_.back().node};
}

void CallTree::reset() {
  pop_to(1);
  suspended_.clear();
  thread_ = 0;
  thread_starts_ = false;
  call_return_ = kNoReturn;
  previous_pc_ = kNoReturn;
}

Cost inclusive_cost(const Node& node) {
  Cost total;
  for (const Cost& cost : node.costs) {
    total.cycles += cost.cycles;
    total.instructions += cost.instructions;
  }
  for (const Node* child : node.children) {
    const Cost below = inclusive_cost(*child);
    total.cycles += below.cycles;
    total.instructions += below.instructions;
  }
  return total;
}

namespace {

// Adds each context's cycles to its function; a context below another of its
// own function adds to the inclusive figure once, through the outer one.
void add_context(const Node& node, std::vector<FunctionCycles>& by_function, std::multiset<int>& on_stack) {
  FunctionCycles& mine = by_function[static_cast<std::size_t>(node.function)];
  for (const Cost& cost : node.costs) mine.exclusive += cost.cycles;
  mine.calls += node.calls;
  if (on_stack.count(node.function) == 0) mine.inclusive += inclusive_cost(node).cycles;
  on_stack.insert(node.function);
  for (const Node* child : node.children) add_context(*child, by_function, on_stack);
  on_stack.erase(on_stack.find(node.function));
}

}  // namespace

std::vector<FunctionCycles> cycles_by_function(const CallTree& tree) {
  std::vector<FunctionCycles> by_function;
  for (std::size_t i = 0; i < tree.functions().size(); ++i) by_function.push_back({static_cast<int>(i)});
  std::multiset<int> on_stack;
  for (const Node* child : tree.root().children) add_context(*child, by_function, on_stack);
  // what ran before any function was entered stays with the root
  by_function[FunctionTable::kOutside].exclusive += tree.root().costs[0].cycles;
  by_function[FunctionTable::kOutside].inclusive += tree.root().costs[0].cycles;
  return by_function;
}

std::vector<std::string> call_chain(const CallTree& tree, const Node* context) {
  std::vector<std::string> chain;
  for (const Node* node = context; node && node->function >= 0; node = node->parent)
    chain.push_back(tree.functions()[node->function].name);
  std::reverse(chain.begin(), chain.end());
  return chain;
}

}  // namespace vistrel::profile
