// The image's functions by address, and the pseudo-functions a profile adds:
// code outside every function, and each exception as its own frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "board/elf_image.h"

namespace vistrel::profile {

struct Function {
  std::string name;
  std::string linkage_name;  // mangled: what lcov's files name it by
  std::uint32_t start = 0;
  std::uint32_t end = 0;  // start == end: no code of its own (an exception, code outside functions)
  int exception = 0;      // the exception's number, for the frame of one
};

class FunctionTable {
 public:
  static constexpr int kOutside = 0;  // code that no function symbol covers

  explicit FunctionTable(const board::ElfImage& image);
  // The function that holds `pc`, or kOutside.
  int at(std::uint32_t pc) const;
  // The frame of exception `number`, named `name`; made on first use.
  int exception(int number, const std::string& name);
  const Function& operator[](int index) const { return functions_[static_cast<std::size_t>(index)]; }
  std::size_t size() const { return functions_.size(); }

 private:
  std::vector<Function> functions_;  // kOutside, then the image's by address, then exceptions
  std::size_t image_functions_end_ = 1;
  std::vector<int> exceptions_;  // by exception number: its frame, 0 for none yet
};

}  // namespace vistrel::profile
