// The lines and functions a run executed, in the lcov tracefile format that
// genhtml turns into a report and `lcov -a` merges across runs. A line's
// count is the most times any of its instructions ran; a function's, the
// times it was entered. Functions go by their linkage names, mangled as the
// files of gcov's tools have them (genhtml --demangle-cpp shows them
// demangled). Without a line table the functions alone are listed,
// under the image's own name.
#pragma once

#include <ostream>
#include <string>

#include "call_tree.h"
#include "line_table.h"

namespace vistrel::profile {

void write_lcov(std::ostream& out, const CallTree& tree, const LineTable& lines, const std::string& image);

}  // namespace vistrel::profile
