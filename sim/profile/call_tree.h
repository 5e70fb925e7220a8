// Every cycle of a run charged to the instruction that spent it and the call
// stack it ran under: a tree of calling contexts, built from the instruction
// stream as the board reports it. A BL or BLX that lands elsewhere than the
// next instruction is a call, a jump to the address a frame returns to is
// that frame's return, a jump into another function is a tail call, and each
// exception is a frame of its own between the code it interrupted and its
// handler. The stack's deepest points are kept with the context at each.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "board/elf_image.h"
#include "board/execution_observer.h"
#include "function_table.h"

namespace vistrel::profile {

struct Cost {
  std::uint64_t cycles = 0;
  std::uint64_t instructions = 0;
};

// One calling context: a function as called from one place of its caller.
struct Node {
  int function = -1;          // -1 for the root above every context
  const Node* parent = nullptr;
  std::uint32_t call_pc = 0;  // the caller's call instruction; 0 for an exception's entry, or a root's
  std::uint64_t calls = 0;
  std::uint32_t code_start = 0;  // costs[i] is the instruction at code_start + 2 i
  std::vector<Cost> costs;       // one slot for a frame without code of its own
  std::vector<Node*> children;
};

// The lowest a stack pointer has been, and the context that took it there.
struct StackPeak {
  std::uint32_t sp = 0;
  const Node* context = nullptr;
};

// A process stack (PSP): the thread that runs on it, named by the function
// it started in, and the data object that holds it, when one does.
struct ProcessStack {
  std::uint32_t thread = 0;
  std::string started_in;        // the function
  std::string object;            // "" when no object holds it
  std::uint32_t object_start = 0;
  std::uint32_t top = 0;         // the highest PSP seen while the thread ran
  StackPeak deepest;
};

class CallTree : public board::ExecutionObserver {
 public:
  // `flash` is the board's, read for the call instructions; `exception_name`
  // names an exception by its number.
  CallTree(const board::ElfImage& image, const std::vector<std::uint8_t>& flash, std::uint32_t initial_sp,
           std::function<std::string(int)> exception_name);

  void retired(std::uint32_t pc, std::uint32_t cycles) override;
  void repeated(std::uint64_t period, std::uint64_t times) override;
  void waited(std::uint32_t pc, std::uint64_t cycles) override;
  void exception_entered(int number, std::uint32_t cycles, std::uint32_t frame) override;
  void exception_returned(int number, std::uint32_t cycles, std::uint32_t frame) override;
  void stack_moved(std::uint32_t sp, bool process_stack) override;
  void reset() override;

  const Node& root() const { return nodes_.front(); }
  const FunctionTable& functions() const { return functions_; }
  std::uint64_t total_cycles() const { return total_; }
  const StackPeak& main_stack() const { return main_stack_; }
  const std::vector<ProcessStack>& process_stacks() const { return process_stacks_; }

 private:
  static constexpr std::uint32_t kNoReturn = 0xFFFF'FFFF;
  static constexpr std::size_t kStepsKept = 1u << 16;
  struct Frame {
    Node* node;
    std::uint32_t return_address;  // kNoReturn for a root or an exception
    std::uint32_t start, end;      // the function's code
    bool exception;
    // of an exception's frame: the frame its entry stacked, and the call the
    // interrupted code had just made, to resume
    std::uint32_t stacked = 0;
    std::uint32_t previous_pc = kNoReturn;
    std::uint32_t call_return = kNoReturn;
  };
  // A thread an exception return left for another, by the frame it resumes through.
  struct Suspended {
    std::vector<Frame> frames;
    std::uint32_t previous_pc, call_return;
    std::uint32_t thread;
  };
  // A cost the last instructions added, or a call they made, as a fast-forward repeats them.
  struct Step {
    Cost* cost;
    Node* called;
    std::uint32_t cycles;
  };

  Node& enter(std::uint32_t pc);
  Node& child(Node& parent, int function, std::uint32_t call_pc);
  void call(int function, std::uint32_t call_pc, std::uint32_t return_address);
  void pop_to(std::size_t depth);
  Cost& cost_at(Node& node, std::uint32_t pc);
  std::uint32_t call_return(std::uint32_t pc) const;
  void remember(const Step& step);
  ProcessStack& process_stack(std::uint32_t sp);
  void switch_thread(std::uint32_t left, std::uint32_t resumed);

  const board::ElfImage& image_;
  const std::vector<std::uint8_t>& flash_;
  std::function<std::string(int)> exception_name_;
  FunctionTable functions_;
  std::deque<Node> nodes_;  // the root first; a deque keeps each where it is
  std::vector<Frame> frames_;
  std::uint32_t previous_pc_ = kNoReturn;
  std::uint32_t call_return_ = kNoReturn;  // where the last instruction, a call, returns to
  std::map<std::uint32_t, Suspended> suspended_;
  std::uint32_t thread_ = 0;  // the thread that runs: 0 from reset, then each as it starts
  std::uint32_t threads_ = 1;
  std::vector<std::string> started_in_{""};  // by thread: the function it started in
  bool thread_starts_ = false;                // the next instruction starts a thread
  std::uint64_t total_ = 0;
  std::vector<Step> steps_;
  std::size_t next_step_ = 0, steps_kept_ = 0;
  StackPeak main_stack_;
  std::vector<ProcessStack> process_stacks_;
  std::size_t last_process_stack_ = 0;
};

// A function's cycles over a whole run, in every context.
struct FunctionCycles {
  int function;
  std::uint64_t exclusive = 0;
  std::uint64_t inclusive = 0;  // while on the stack, a recursion counted once
  std::uint64_t calls = 0;
};
std::vector<FunctionCycles> cycles_by_function(const CallTree& tree);

// A context's cycles, its callees' included.
Cost inclusive_cost(const Node& node);

// The chain of functions from the outermost to `context`, by name.
std::vector<std::string> call_chain(const CallTree& tree, const Node* context);

}  // namespace vistrel::profile
