// Reset and clock control: oscillators, PLL, system clock switch, bus
// prescalers, clock interrupts and the APB2 peripheral clock gates.
#pragma once

#include <cstdint>
#include <functional>

#include "peripheral.h"

namespace vistrel::board {

class Rcc : public Peripheral {
 public:
  static constexpr std::uint32_t CR = 0x00;
  static constexpr std::uint32_t CFGR = 0x04;
  static constexpr std::uint32_t CIR = 0x08;
  static constexpr std::uint32_t APB2ENR = 0x18;

  static constexpr std::uint32_t kHsiHz = 8'000'000;

  // hse_hz: the crystal; hse_starts: whether it oscillates when switched on.
  // on_hclk_change is told each time the core clock frequency may have moved.
  Rcc(std::uint32_t hse_hz, bool hse_starts, std::function<void()> on_hclk_change);

  std::string name() const override { return "RCC"; }
  std::optional<std::uint32_t> read(std::uint32_t offset) override;
  bool write(std::uint32_t offset, std::uint32_t value) override;

  std::uint32_t sysclk_hz() const;
  std::uint32_t hclk_hz() const;
  bool apb2_clock_on(std::uint32_t enable_bit) const { return (apb2enr_ & enable_bit) != 0; }

 private:
  enum Source : std::uint32_t { kHsi = 0, kHse = 1, kPll = 2 };

  bool hsi_ready() const;
  bool hse_ready() const;
  bool pll_ready() const;
  bool source_ready(std::uint32_t source) const;
  bool pll_from_hse() const;
  std::uint32_t cr_value() const;
  void write_cr(std::uint32_t value);
  void write_cfgr(std::uint32_t value);
  void latch_ready_flags(std::uint32_t ready_before);
  std::uint32_t ready_bits() const;

  const std::uint32_t hse_hz_;
  const bool hse_starts_;
  const std::function<void()> on_hclk_change_;

  std::uint32_t cr_on_ = 0x0000'0081;  // HSION and HSITRIM = 16 at reset
  std::uint32_t cfgr_ = 0;             // SWS kept in cfgr_[3:2]
  std::uint32_t cir_enables_ = 0;
  std::uint32_t cir_flags_ = 0;
  std::uint32_t apb2enr_ = 0;
};

}  // namespace vistrel::board
