// A run's profile in the callgrind format that KCachegrind and
// callgrind_annotate read: each function's cycles and instructions by source
// line, and its calls with their inclusive costs at the line that made them.
#pragma once

#include <ostream>
#include <string>

#include "call_tree.h"
#include "line_table.h"

namespace vistrel::profile {

void write_callgrind(std::ostream& out, const CallTree& tree, const LineTable& lines, const std::string& image);

}  // namespace vistrel::profile
