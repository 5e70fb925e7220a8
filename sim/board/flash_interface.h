// Flash interface: the access control register (wait states, prefetch).
#pragma once

#include "peripheral.h"

namespace vistrel::board {

class FlashInterface : public Peripheral {
 public:
  static constexpr std::uint32_t ACR = 0x00;

  std::string name() const override { return "FLASH"; }
  RegisterRead read(std::uint32_t offset) override;
  bool write(std::uint32_t offset, std::uint32_t value) override;
  void reset() override { acr_ = kResetAcr; }

  std::uint32_t latency() const { return acr_ & kLatency; }
  bool prefetch_on() const { return acr_ & kPrftbe; }

 private:
  static constexpr std::uint32_t kLatency = 0x7;     // ACR[2:0]: LATENCY
  static constexpr std::uint32_t kHlfcya = 1u << 3;  // ACR[3]: HLFCYA
  static constexpr std::uint32_t kPrftbe = 1u << 4;  // ACR[4]: PRFTBE
  static constexpr std::uint32_t kPrftbs = 1u << 5;  // ACR[5]: PRFTBS, follows PRFTBE

  static constexpr std::uint32_t kResetAcr = kPrftbe | kPrftbs;

  std::uint32_t acr_ = kResetAcr;
};

}  // namespace vistrel::board
