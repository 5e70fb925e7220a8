#include "device_signature.h"

namespace vistrel::board {

RegisterRead DeviceSignature::read(std::uint32_t offset) {
  if (offset == F_SIZE) return kFlashKib;  // F_SIZE[15:0]; the halfword above is reserved
  if (offset >= U_ID && offset < U_ID + 12) return kUniqueId[(offset - U_ID) / 4];
  return std::nullopt;
}

}  // namespace vistrel::board
