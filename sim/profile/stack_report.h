// The deepest each stack went in a run, with the call chain at that moment,
// against the space the linker script leaves it: the main stack from the
// initial stack pointer down to _sstack; a thread's process stack from the
// highest PSP it ran at down to the start of the data object that holds it,
// or to the top of the next thread's stack in that object.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "board/elf_image.h"
#include "call_tree.h"

namespace vistrel::profile {

struct StackUse {
  std::string name;                  // "main stack", "process stack of task0 in stacks"
  std::uint32_t deepest = 0;         // bytes used at the deepest
  std::optional<std::uint32_t> room;  // the bytes it has, when known
  std::vector<std::string> chain;    // outermost first
};

// The main stack first, then each process stack in the order first used.
std::vector<StackUse> stack_uses(const CallTree& tree, const board::ElfImage& image, std::uint32_t initial_sp);

// Prints each; false when one came within `margin` bytes of its end.
bool report_stacks(const std::vector<StackUse>& uses, std::uint32_t margin, std::ostream& report);

}  // namespace vistrel::profile
