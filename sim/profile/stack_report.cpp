#include "stack_report.h"

namespace vistrel::profile {

namespace {

// "Reset_Handler > main > recurse (20 times)": a run of one name, as a
// recursion or code outside every function gives, said once with its count.
std::string joined(const std::vector<std::string>& chain) {
  std::string text;
  for (std::size_t i = 0; i < chain.size();) {
    std::size_t same = 1;
    while (i + same < chain.size() && chain[i + same] == chain[i]) ++same;
    text += (text.empty() ? "" : " > ") + chain[i] + (same > 1 ? " (" + std::to_string(same) + " times)" : "");
    i += same;
  }
  return text.empty() ? "before the first instruction" : text;
}

}  // namespace

std::vector<StackUse> stack_uses(const CallTree& tree, const board::ElfImage& image, std::uint32_t initial_sp) {
  std::vector<StackUse> uses;
  StackUse main{"main stack", initial_sp - tree.main_stack().sp, std::nullopt,
                call_chain(tree, tree.main_stack().context)};
  if (const auto bottom = image.symbol("_sstack"); bottom && bottom->address < initial_sp)
    main.room = initial_sp - bottom->address;
  uses.push_back(main);
  for (const ProcessStack& stack : tree.process_stacks()) {
    StackUse use{"process stack of " + (stack.started_in.empty() ? std::string("the code from reset") : stack.started_in) +
                     (stack.object.empty() ? std::string() : " in " + stack.object),
                 stack.top - stack.deepest.sp, std::nullopt, call_chain(tree, stack.deepest.context)};
    // in an object of several stacks, this one reaches down to the next one's top
    if (!stack.object.empty()) {
      std::uint32_t floor = stack.object_start;
      for (const ProcessStack& other : tree.process_stacks())
        if (other.object == stack.object && other.top < stack.top) floor = std::max(floor, other.top);
      use.room = stack.top - floor;
    }
    uses.push_back(use);
  }
  return uses;
}

bool report_stacks(const std::vector<StackUse>& uses, std::uint32_t margin, std::ostream& report) {
  bool held = true;
  for (const StackUse& use : uses) {
    report << "vistrel-sim: " << use.name << ": " << use.deepest << " bytes at the deepest";
    if (use.room) {
      const std::int64_t left = static_cast<std::int64_t>(*use.room) - use.deepest;
      report << " of " << *use.room << ", " << left << " left";
      if (left < static_cast<std::int64_t>(margin)) {
        report << ", within the margin of " << margin << " bytes";
        held = false;
      }
    } else {
      report << " (the image does not say how much it has)";
    }
    report << ", in " << joined(use.chain) << '\n';
  }
  return held;
}

}  // namespace vistrel::profile
