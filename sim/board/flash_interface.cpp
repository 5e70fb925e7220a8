#include "flash_interface.h"

namespace vistrel::board {

RegisterRead FlashInterface::read(std::uint32_t offset) {
  if (offset != ACR) return std::nullopt;
  return acr_;
}

bool FlashInterface::write(std::uint32_t offset, std::uint32_t value) {
  if (offset != ACR) return false;
  acr_ = value & (kLatency | kHlfcya | kPrftbe);
  if (acr_ & kPrftbe) acr_ |= kPrftbs;
  return true;
}

}  // namespace vistrel::board
