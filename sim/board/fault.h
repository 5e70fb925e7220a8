// A firmware fault: something the firmware did that the board does not
// model or that real silicon would not accept, with where it happened.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vistrel::board {

struct FirmwareFault {
  std::uint32_t pc;
  std::uint32_t address;
  std::string what;
};

std::string describe(const FirmwareFault& fault);

using FaultLog = std::vector<FirmwareFault>;

}  // namespace vistrel::board
