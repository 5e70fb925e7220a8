#include "top_functions.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace vistrel::profile {

namespace {

void table(const CallTree& tree, std::vector<FunctionCycles> rows, std::uint64_t FunctionCycles::*by,
           const char* heading, std::size_t count, std::ostream& report) {
  std::stable_sort(rows.begin(), rows.end(),
                   [by](const FunctionCycles& a, const FunctionCycles& b) { return a.*by > b.*by; });
  report << "vistrel-sim: " << heading << ":\n";
  const double total = static_cast<double>(std::max<std::uint64_t>(tree.total_cycles(), 1));
  for (std::size_t i = 0; i < rows.size() && i < count && rows[i].*by != 0; ++i) {
    char line[64];
    std::snprintf(line, sizeof line, "  %14llu %6.2f%%  ", static_cast<unsigned long long>(rows[i].*by),
                  100.0 * static_cast<double>(rows[i].*by) / total);
    report << line << tree.functions()[rows[i].function].name << " (" << rows[i].calls
           << (rows[i].calls == 1 ? " call" : " calls") << ")\n";
  }
}

}  // namespace

void report_top_functions(const CallTree& tree, std::size_t count, std::ostream& report) {
  const std::vector<FunctionCycles> rows = cycles_by_function(tree);
  report << "vistrel-sim: profile: " << tree.total_cycles() << " cycles in all\n";
  table(tree, rows, &FunctionCycles::exclusive, "the top functions by their own cycles", count, report);
  table(tree, rows, &FunctionCycles::inclusive, "the top functions by cycles with their callees'", count, report);
}

}  // namespace vistrel::profile
