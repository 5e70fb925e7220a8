#include "scb.h"

namespace vistrel::board {

std::optional<std::uint32_t> Scb::read(std::uint32_t offset) {
  if (offset != VTOR) return std::nullopt;
  return vtor_;
}

bool Scb::write(std::uint32_t offset, std::uint32_t value) {
  if (offset != VTOR) return false;
  vtor_ = value & kTbloff;
  return true;
}

}  // namespace vistrel::board
