// The functions that took the most cycles, by their own cycles and by the
// cycles spent while they were on the stack.
#pragma once

#include <cstddef>
#include <ostream>

#include "call_tree.h"

namespace vistrel::profile {

void report_top_functions(const CallTree& tree, std::size_t count, std::ostream& report);

}  // namespace vistrel::profile
