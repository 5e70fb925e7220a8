#include "eeprom_24cxx.h"

namespace vistrel::rig {

Eeprom24cxx::Eeprom24cxx(const EepromSize& size, std::uint8_t address, std::vector<std::uint8_t> memory)
    : size_(size), address_(address), memory_(std::move(memory)) {}

std::size_t Eeprom24cxx::blocks(const EepromSize& size) {
  return size.address_bytes == 1 && size.bytes > 256 ? size.bytes / 256 : 1;
}

bool Eeprom24cxx::answers(std::uint8_t address) const {
  return address >= address_ && address < address_ + blocks(size_);
}

// Busy programming: no acknowledge. A START before the STOP of a write
// drops the bytes latched so far.
bool Eeprom24cxx::select(std::uint8_t address, bool read, board::Picoseconds now) {
  if (now < busy_until_) return false;
  latched_.clear();
  writing_ = !read;
  address_bytes_seen_ = 0;
  if (blocks(size_) > 1) current_ = (static_cast<std::size_t>(address - address_) << 8) | (current_ & 0xFF);
  return true;
}

bool Eeprom24cxx::write(std::uint8_t byte, board::Picoseconds) {
  if (address_bytes_seen_ < size_.address_bytes) {
    const std::size_t shift = 8 * static_cast<std::size_t>(size_.address_bytes - 1 - address_bytes_seen_);
    const std::size_t word = (current_ & ~(std::size_t{0xFF} << shift)) | (std::size_t{byte} << shift);
    current_ = word % size_.bytes;
    ++address_bytes_seen_;
    return true;
  }
  latched_.emplace_back(current_, byte);
  const std::size_t page_start = current_ & ~(size_.page - 1);
  current_ = page_start + ((current_ + 1) & (size_.page - 1));  // within the page
  return true;
}

std::uint8_t Eeprom24cxx::read(board::Picoseconds) {
  const std::uint8_t byte = memory_[current_];
  current_ = (current_ + 1) % size_.bytes;
  return byte;
}

void Eeprom24cxx::stop(board::Picoseconds now) {
  if (writing_ && !latched_.empty()) {
    for (const auto& [address, byte] : latched_) memory_[address] = byte;
    busy_until_ = now + kWriteCycle;
  }
  latched_.clear();
  writing_ = false;
}

}  // namespace vistrel::rig
