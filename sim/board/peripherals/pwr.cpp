/*
 * Stores two control registers: writes keep only the bits in each register's mask, reads return
 * what was kept, and other offsets are refused.
 */
#include "pwr.h"

namespace vistrel::board {

RegisterRead Pwr::read(std::uint32_t offset) {
  switch (offset) {
    case CR:
      return cr_;
    case CSR:
      return csr_;
    default:
      return std::nullopt;
  }
}

bool Pwr::write(std::uint32_t offset, std::uint32_t value) {
  switch (offset) {
    case CR:
      cr_ = value & kCrWritable;
      return true;
    case CSR:
      csr_ = value & EWUP;
      return true;
    default:
      return false;
  }
}

}  // namespace vistrel::board
