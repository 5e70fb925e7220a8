// A firmware fault: something the firmware did that the board does not
// model or that real silicon would not accept, with where and when it
// happened. The board stops the core at the first one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "time.h"

namespace vistrel::board {

struct FirmwareFault {
  Picoseconds time;
  std::uint32_t pc;
  std::uint32_t address;
  std::string what;
};

using FaultLog = std::vector<FirmwareFault>;

}  // namespace vistrel::board
