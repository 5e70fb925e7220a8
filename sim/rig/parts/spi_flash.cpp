#include "spi_flash.h"

#include <algorithm>
#include <bit>

namespace vistrel::rig {

namespace {
constexpr std::uint8_t kReadId = 0x9F, kRead = 0x03, kFastRead = 0x0B, kWriteEnable = 0x06, kWriteDisable = 0x04,
                       kReadStatus = 0x05, kPageProgram = 0x02, kSectorErase = 0x20, kChipErase = 0xC7,
                       kChipEraseToo = 0x60;
constexpr std::size_t kAddressBytes = 3;
}  // namespace

SpiFlash::SpiFlash(board::Pin chip_select, std::vector<std::uint8_t> memory)
    : cs_(chip_select), memory_(std::move(memory)) {}

std::uint8_t SpiFlash::status(board::Picoseconds now) const {
  const bool busy = now < busy_until_;
  const bool wel = wel_ && (busy || !wel_clears_);
  return static_cast<std::uint8_t>((busy ? WIP : 0) | (wel ? WEL : 0));
}

void SpiFlash::begin_busy(board::Picoseconds now, board::Picoseconds length) {
  busy_until_ = now + length;
  wel_clears_ = true;
}

// The chip select rose: a program or erase with its bytes complete begins.
void SpiFlash::finish(board::Picoseconds now) {
  if (!(status(now) & WEL)) return;
  if (command_ == kPageProgram && count_ > kAddressBytes + 1) {
    for (const auto& [address, byte] : latched_) memory_[address] &= byte;
    begin_busy(now, kPageProgramTime);
  } else if (command_ == kSectorErase && count_ == kAddressBytes + 1) {
    const std::size_t start = address_ & ~(kSector - 1);
    std::fill(memory_.begin() + static_cast<std::ptrdiff_t>(start),
              memory_.begin() + static_cast<std::ptrdiff_t>(start + kSector), 0xFF);
    begin_busy(now, kSectorEraseTime);
  } else if ((command_ == kChipErase || command_ == kChipEraseToo) && count_ == 1) {
    std::fill(memory_.begin(), memory_.end(), 0xFF);
    begin_busy(now, kChipEraseTime);
  }
}

void SpiFlash::select(bool low, board::Picoseconds now) {
  if (low == selected_) return;
  selected_ = low;
  if (!low) finish(now);
  count_ = 0;
  command_ = 0;
  latched_.clear();
}

std::uint8_t SpiFlash::exchange(std::uint8_t mosi, board::Picoseconds now) {
  if (!selected_) return 0xFF;
  const std::size_t index = count_++;
  if (index == 0) {
    command_ = (now < busy_until_ && mosi != kReadStatus) ? 0 : mosi;
    if (command_ == kWriteEnable || command_ == kWriteDisable) {
      wel_clears_ = false;
      wel_ = command_ == kWriteEnable;
    }
    return 0xFF;
  }
  if (command_ == kReadStatus) return status(now);
  if (command_ == kReadId) {
    const std::uint8_t id[] = {kManufacturer, kMemoryType, static_cast<std::uint8_t>(std::countr_zero(memory_.size()))};
    return index <= 3 ? id[index - 1] : 0xFF;
  }
  if (index <= kAddressBytes) {
    address_ = ((address_ << 8) | mosi) & (memory_.size() - 1);
    return 0xFF;
  }
  const std::size_t data = index - kAddressBytes - 1;  // bytes after the address
  if (command_ == kRead || (command_ == kFastRead && data > 0)) {
    const std::uint8_t byte = memory_[address_];
    address_ = (address_ + 1) & (memory_.size() - 1);
    return byte;
  }
  if (command_ == kPageProgram) {
    latched_.emplace_back(address_, mosi);
    address_ = (address_ & ~(kPage - 1)) | ((address_ + 1) & (kPage - 1));
  }
  return 0xFF;
}

}  // namespace vistrel::rig
