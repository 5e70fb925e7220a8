#include "bkp.h"

namespace vistrel::board {

namespace {
// the bits of RTCCR, CR and CSR that hold a value; CSR's CTE and CTI clear flags that never set
constexpr std::uint16_t kControlWritable[] = {0x03FF, 0x0003, 0x0004};
}  // namespace

RegisterRead Bkp::read(std::uint32_t offset) {
  if (!holds(offset)) return std::nullopt;
  return registers_[offset / 4 - 1];
}

bool Bkp::write(std::uint32_t offset, std::uint32_t value) {
  if (!holds(offset)) return false;
  if (!writable_()) {
    on_ignored_write_(offset, value, "the backup domain is write-protected: PWR_CR DBP is clear");
    return true;
  }
  const std::uint32_t index = offset / 4 - 1;
  const std::uint16_t writable = offset >= RTCCR ? kControlWritable[(offset - RTCCR) / 4] : 0xFFFF;
  registers_[index] = static_cast<std::uint16_t>(value & writable);
  return true;
}

}  // namespace vistrel::board
