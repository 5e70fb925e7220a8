// A 24Cxx serial EEPROM. The 24C01-24C16 take one word-address byte, the
// address pins' bits of the device address giving the 256-byte block on
// the larger ones (24C04: one bit, 24C08: two, 24C16: three); the 24C32
// and 24C64 take two. A write latches bytes into one page, the address
// wrapping within it, and programs them at the STOP: for the write cycle
// that follows the part acknowledges no address (ACK polling). Reads go on
// from the current address across the whole memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rig/i2c_bus.h"

namespace vistrel::rig {

struct EepromSize {
  const char* kind;  // "24c02"
  std::size_t bytes;
  std::size_t page;
  int address_bytes;  // word-address bytes after the device address
};

class Eeprom24cxx : public I2cTarget {
 public:
  static constexpr board::Picoseconds kWriteCycle = board::micros(5'000);

  // At `address`, the first of the device addresses its blocks take.
  Eeprom24cxx(const EepromSize& size, std::uint8_t address, std::vector<std::uint8_t> memory);

  bool answers(std::uint8_t address) const override;
  bool select(std::uint8_t address, bool read, board::Picoseconds now) override;
  bool write(std::uint8_t byte, board::Picoseconds now) override;
  std::uint8_t read(board::Picoseconds now) override;
  void stop(board::Picoseconds now) override;

  const std::vector<std::uint8_t>& memory() const { return memory_; }
  // The device addresses the memory's 256-byte blocks take, for one word-address byte.
  static std::size_t blocks(const EepromSize& size);

 private:
  const EepromSize size_;
  const std::uint8_t address_;
  std::vector<std::uint8_t> memory_;
  std::size_t current_ = 0;            // the address counter
  board::Picoseconds busy_until_ = 0;  // the write cycle's end
  bool writing_ = false;               // addressed for a write
  int address_bytes_seen_ = 0;
  std::vector<std::pair<std::size_t, std::uint8_t>> latched_;  // the page's bytes, programmed at STOP
};

}  // namespace vistrel::rig
