#include "lcov_file.h"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>
#include <vector>

namespace vistrel::profile {

namespace {

void add_executions(const Node& node, std::unordered_map<std::uint32_t, std::uint64_t>& by_pc,
                    std::vector<std::uint64_t>& entries) {
  for (std::size_t i = 0; i < node.costs.size(); ++i)
    if (node.costs[i].instructions != 0) by_pc[node.code_start + 2 * static_cast<std::uint32_t>(i)] += node.costs[i].instructions;
  entries[static_cast<std::size_t>(node.function)] += node.calls;
  for (const Node* child : node.children) add_executions(*child, by_pc, entries);
}

}  // namespace

void write_lcov(std::ostream& out, const CallTree& tree, const LineTable& lines, const std::string& image) {
  const FunctionTable& functions = tree.functions();
  std::unordered_map<std::uint32_t, std::uint64_t> by_pc;
  std::vector<std::uint64_t> entries(functions.size(), 0);
  for (const Node* node : tree.root().children) add_executions(*node, by_pc, entries);

  // by the line table's file index (-1: the image, without lines): each line's
  // count, and the line and index of each function
  std::map<int, std::map<int, std::uint64_t>> counts;
  std::map<int, std::vector<std::pair<int, int>>> declared;
  for (const SourceLine& line : lines.lines_with_code()) counts[line.file][line.line] = 0;
  for (const auto& [pc, count] : by_pc) {
    const SourceLine line = lines.at(pc);
    if (line.file < 0 || line.line <= 0) continue;
    std::uint64_t& kept = counts[line.file][line.line];
    kept = std::max(kept, count);
  }
  for (std::size_t f = 0; f < functions.size(); ++f) {
    const Function& function = functions[static_cast<int>(f)];
    if (function.end <= function.start) continue;
    const SourceLine line = lines.empty() ? SourceLine{-1, 0} : lines.function_at(function.start);
    if (!lines.empty() && line.file < 0) continue;  // code without lines: a library's, built without -g
    declared[line.file].push_back({line.line, static_cast<int>(f)});
  }

  std::set<int> files;
  for (const auto& [file, unused] : counts) files.insert(file);
  for (const auto& [file, unused] : declared) files.insert(file);
  for (const int file : files) {
    const std::vector<std::pair<int, int>>& record_functions = declared[file];
    const std::map<int, std::uint64_t>& record_lines = counts[file];
    out << "TN:\nSF:" << (file >= 0 ? lines.files()[static_cast<std::size_t>(file)] : image) << '\n';
    std::size_t hit = 0;
    for (const auto& [line, function] : record_functions)
      out << "FN:" << line << ',' << functions[function].linkage_name << '\n';
    for (const auto& [line, function] : record_functions) {
      const std::uint64_t count = entries[static_cast<std::size_t>(function)];
      out << "FNDA:" << count << ',' << functions[function].linkage_name << '\n';
      hit += count != 0;
    }
    out << "FNF:" << record_functions.size() << "\nFNH:" << hit << '\n';
    hit = 0;
    for (const auto& [line, count] : record_lines) {
      out << "DA:" << line << ',' << count << '\n';
      hit += count != 0;
    }
    if (!record_lines.empty()) out << "LF:" << record_lines.size() << "\nLH:" << hit << '\n';
    out << "end_of_record\n";
  }
}

}  // namespace vistrel::profile
