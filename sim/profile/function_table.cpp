#include "function_table.h"

#include <algorithm>

namespace vistrel::profile {

FunctionTable::FunctionTable(const board::ElfImage& image) {
  functions_.push_back({"(outside every function)", "", 0, 0, 0});
  for (const board::Symbol& symbol : image.functions())
    if (symbol.size != 0)
      functions_.push_back({symbol.name, symbol.linkage_name, symbol.address, symbol.address + symbol.size, 0});
  image_functions_end_ = functions_.size();
}

int FunctionTable::at(std::uint32_t pc) const {
  const auto first = functions_.begin() + 1, last = functions_.begin() + static_cast<long>(image_functions_end_);
  const auto after = std::upper_bound(first, last, pc, [](std::uint32_t a, const Function& f) { return a < f.start; });
  if (after == first) return kOutside;
  const auto holder = std::prev(after);
  return pc < holder->end ? static_cast<int>(holder - functions_.begin()) : kOutside;
}

int FunctionTable::exception(int number, const std::string& name) {
  const auto slot = static_cast<std::size_t>(number);
  if (exceptions_.size() <= slot) exceptions_.resize(slot + 1, 0);
  if (exceptions_[slot] == 0) {
    exceptions_[slot] = static_cast<int>(functions_.size());
    functions_.push_back({"exception " + name, "", 0, 0, number});
  }
  return exceptions_[slot];
}

}  // namespace vistrel::profile
