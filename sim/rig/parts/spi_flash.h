// A 25-series SPI NOR flash in SPI mode 0 or 3: each command begins with the
// chip select falling and its first byte. JEDEC ID (0x9F), read (0x03),
// fast read (0x0B, one dummy byte), write enable and disable (0x06, 0x04),
// read status (0x05: WIP, WEL), page program (0x02, the address wrapping
// within its 256-byte page), 4 KiB sector erase (0x20) and chip erase
// (0xC7, 0x60). Programming and erasing begin as the chip select rises and
// take the typical times of common 2 MiB parts' data sheets, WIP set
// meanwhile and every command but read status ignored; each needs WEL,
// which clears when it completes. Programming only clears bits.
#pragma once

#include <cstdint>
#include <vector>

#include "rig/spi_bus.h"

namespace vistrel::rig {

class SpiFlash : public SpiTarget {
 public:
  static constexpr board::Picoseconds kPageProgramTime = board::micros(700);
  static constexpr board::Picoseconds kSectorEraseTime = board::micros(45'000);
  static constexpr board::Picoseconds kChipEraseTime = board::micros(5'000'000);
  static constexpr std::size_t kPage = 256, kSector = 4096;
  static constexpr std::uint8_t WIP = 1u << 0;  // status bit 0: write in progress
  static constexpr std::uint8_t WEL = 1u << 1;  // status bit 1: write enable latch
  static constexpr std::uint8_t kManufacturer = 0xEF, kMemoryType = 0x40;

  // `memory` a power of two in size; the JEDEC ID's third byte its log2.
  SpiFlash(board::Pin chip_select, std::vector<std::uint8_t> memory);

  std::optional<board::Pin> chip_select() const override { return cs_; }
  void select(bool low, board::Picoseconds now) override;
  std::uint8_t exchange(std::uint8_t mosi, board::Picoseconds now) override;

  const std::vector<std::uint8_t>& memory() const { return memory_; }

 private:
  std::uint8_t status(board::Picoseconds now) const;
  void finish(board::Picoseconds now);
  void begin_busy(board::Picoseconds now, board::Picoseconds length);

  const board::Pin cs_;
  std::vector<std::uint8_t> memory_;
  bool selected_ = false;
  std::uint8_t command_ = 0;
  std::size_t count_ = 0;  // bytes since the chip select fell
  std::size_t address_ = 0;
  bool wel_ = false;
  bool wel_clears_ = false;  // WEL clears when the operation under way ends
  board::Picoseconds busy_until_ = 0;
  std::vector<std::pair<std::size_t, std::uint8_t>> latched_;  // page program's bytes
};

}  // namespace vistrel::rig
