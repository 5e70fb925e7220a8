// The CRC calculation unit: each word written to DR goes through the CRC-32
// polynomial 0x04C11DB7, most significant bit first, with no reflection of
// input or output; CR.RESET starts again from 0xFFFFFFFF. IDR is a byte of
// general-purpose storage that CR.RESET leaves alone.
#pragma once

#include <cstdint>

#include "board/peripheral.h"

namespace vistrel::board {

class Crc : public Peripheral {
 public:
  static constexpr std::uint32_t DR = 0x00;
  static constexpr std::uint32_t IDR = 0x04;
  static constexpr std::uint32_t CR = 0x08;

  static constexpr std::uint32_t RESET = 1u << 0;  // CR[0]
  static constexpr std::uint32_t kInitial = 0xFFFF'FFFF;

  std::string name() const override { return "CRC"; }
  RegisterRead read(std::uint32_t offset) override;
  bool write(std::uint32_t offset, std::uint32_t value) override;
  // IDR is a byte register: a byte write lands on its own lane.
  NarrowWrite narrow_write(std::uint32_t offset) const override {
    return offset == IDR ? NarrowWrite::Merged : NarrowWrite::Refused;
  }
  void reset() override {
    dr_ = kInitial;
    idr_ = 0;
  }

  // The CRC of `crc` followed by the 32-bit word `word`.
  static std::uint32_t step(std::uint32_t crc, std::uint32_t word);

 private:
  std::uint32_t dr_ = kInitial;
  std::uint8_t idr_ = 0;
};

}  // namespace vistrel::board
