// The CRC calculation unit: each word written to DR goes through the CRC-32
// polynomial 0x04C11DB7, most significant bit first, with no reflection of
// input or output; CR.RESET starts again from 0xFFFFFFFF. IDR is a byte of
// general-purpose storage that CR.RESET leaves alone.
#pragma once

#include <cstdint>

#include "board/peripheral.h"
#include "board/register_table.h"

namespace vistrel::board {

class Crc : public Peripheral {
 public:
  static constexpr std::uint32_t DR = 0x00;
  static constexpr std::uint32_t IDR = 0x04;
  static constexpr std::uint32_t CR = 0x08;

  static constexpr std::uint32_t RESET = 1u << 0;  // CR[0]
  static constexpr std::uint32_t kInitial = 0xFFFF'FFFF;

  Crc();

  std::string name() const override { return "CRC"; }
  RegisterRead read(std::uint32_t offset) override { return registers_.read(offset); }
  bool write(std::uint32_t offset, std::uint32_t value) override;
  NarrowWrite narrow_write(std::uint32_t offset) const override { return registers_.narrow_write(offset); }
  void reset() override { registers_.reset(); }

  // The CRC of `crc` followed by the 32-bit word `word`.
  static std::uint32_t step(std::uint32_t crc, std::uint32_t word);

 private:
  RegisterFile<3> registers_;
};

}  // namespace vistrel::board
