#include "fault.h"

#include <cstdio>

namespace vistrel::board {

std::string describe(const FirmwareFault& fault) {
  char where[64];
  std::snprintf(where, sizeof where, "PC 0x%08X, address 0x%08X: ", fault.pc, fault.address);
  return where + fault.what;
}

}  // namespace vistrel::board
