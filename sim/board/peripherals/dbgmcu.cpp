#include "dbgmcu.h"

namespace vistrel::board {

RegisterRead Dbgmcu::read(std::uint32_t offset) {
  switch (offset) {
    case IDCODE:
      return kIdcode;
    case CR:
      return cr_;
    default:
      return std::nullopt;
  }
}

bool Dbgmcu::write(std::uint32_t offset, std::uint32_t value) {
  switch (offset) {
    case IDCODE:
      return true;  // read-only
    case CR:
      cr_ = value & kCrWritable;
      return true;
    default:
      return false;
  }
}

}  // namespace vistrel::board
