#include "callgrind_file.h"

#include <map>
#include <tuple>
#include <vector>

namespace vistrel::profile {

namespace {

// A place in the source: file (an index of the line table's, -1 for none) and line.
using Place = std::pair<int, int>;

struct CallSite {
  Place place;
  int callee;
  bool operator<(const CallSite& other) const {
    return std::tie(place, callee) < std::tie(other.place, other.callee);
  }
};

struct Call {
  std::uint64_t count = 0;
  Cost inclusive;
};

struct FunctionCosts {
  std::map<Place, Cost> lines;
  std::map<CallSite, Call> calls;
};

void add(Cost& to, const Cost& cost) {
  to.cycles += cost.cycles;
  to.instructions += cost.instructions;
}

class Writer {
 public:
  Writer(std::ostream& out, const CallTree& tree, const LineTable& lines, const std::string& image)
      : out_(out), tree_(tree), lines_(lines), image_(image), by_function_(tree.functions().size()) {}

  void write() {
    for (const Node* node : tree_.root().children) gather(*node);
    const Cost total = inclusive_cost(tree_.root());
    out_ << "# callgrind format\nversion: 1\ncreator: vistrel-sim\ncmd: " << image_
         << "\npositions: line\nevents: Cycles Instructions\nsummary: " << total.cycles << ' ' << total.instructions
         << "\n";
    for (std::size_t f = 0; f < by_function_.size(); ++f) {
      const FunctionCosts& costs = by_function_[f];
      if (costs.lines.empty() && costs.calls.empty()) continue;
      const int function = static_cast<int>(f);
      const int home = home_file(function);
      out_ << "\nfl=" << file_name(home) << "\nfn=" << tree_.functions()[function].name << '\n';
      int current = home;
      for (const auto& [place, cost] : costs.lines) {
        switch_file(current, home, place.first);
        out_ << place.second << ' ' << cost.cycles << ' ' << cost.instructions << '\n';
      }
      for (const auto& [site, call] : costs.calls) {
        switch_file(current, home, site.place.first);
        out_ << "cfi=" << file_name(home_file(site.callee)) << "\ncfn=" << tree_.functions()[site.callee].name
             << "\ncalls=" << call.count << ' ' << start_place(site.callee).second << '\n'
             << site.place.second << ' ' << call.inclusive.cycles << ' ' << call.inclusive.instructions << '\n';
      }
    }
  }

 private:
  Place place_of(std::uint32_t pc) const {
    if (lines_.empty()) return {-1, 0};
    const SourceLine line = lines_.at(pc);
    return {line.file, line.file >= 0 ? line.line : 0};
  }
  Place start_place(int function) const {
    const Function& f = tree_.functions()[function];
    return f.end > f.start ? place_of(f.start) : Place{-1, 0};
  }
  int home_file(int function) const { return start_place(function).first; }
  std::string file_name(int file) const {
    if (file >= 0) return lines_.files()[static_cast<std::size_t>(file)];
    return lines_.empty() ? image_ : "???";
  }
  // Cost lines of an inlined function's file name it first.
  void switch_file(int& current, int home, int file) {
    if (file == current) return;
    out_ << (file == home ? "fe=" : "fi=") << file_name(file) << '\n';
    current = file;
  }

  void gather(const Node& node) {
    FunctionCosts& mine = by_function_[static_cast<std::size_t>(node.function)];
    for (std::size_t i = 0; i < node.costs.size(); ++i) {
      const Cost& cost = node.costs[i];
      if (cost.cycles == 0 && cost.instructions == 0) continue;
      const bool has_code = tree_.functions()[node.function].end > tree_.functions()[node.function].start;
      add(mine.lines[has_code ? place_of(node.code_start + 2 * static_cast<std::uint32_t>(i)) : Place{-1, 0}], cost);
    }
    for (const Node* child : node.children) {
      const Place site = child->call_pc != 0 ? place_of(child->call_pc) : start_place(node.function);
      Call& call = mine.calls[{site, child->function}];
      call.count += child->calls;
      add(call.inclusive, inclusive_cost(*child));
      gather(*child);
    }
  }

  std::ostream& out_;
  const CallTree& tree_;
  const LineTable& lines_;
  const std::string& image_;
  std::vector<FunctionCosts> by_function_;
};

}  // namespace

void write_callgrind(std::ostream& out, const CallTree& tree, const LineTable& lines, const std::string& image) {
  Writer(out, tree, lines, image).write();
}

}  // namespace vistrel::profile
