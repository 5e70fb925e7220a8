// General-purpose and advanced-control timer time base (TIM1 to TIM4): the
// prescaler, the auto-reload register with its preload, the counter counting
// up, down or centre-aligned, one-pulse mode, and the update event with UIF
// and its interrupt. The count is worked out from the core's cycle count when
// it is looked at; nothing runs per tick.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "board/exceptions.h"
#include "board/interrupt_source.h"
#include "board/peripheral.h"

namespace vistrel::board {

class Timer : public Peripheral, public InterruptSource {
 public:
  using TickCycles = std::function<std::uint64_t()>;  // HCLK cycles per cycle of the timer clock
  static constexpr std::uint32_t CR1 = 0x00;
  static constexpr std::uint32_t CR2 = 0x04;
  static constexpr std::uint32_t SMCR = 0x08;
  static constexpr std::uint32_t DIER = 0x0C;
  static constexpr std::uint32_t SR = 0x10;
  static constexpr std::uint32_t EGR = 0x14;
  static constexpr std::uint32_t CCMR1 = 0x18;
  static constexpr std::uint32_t CCMR2 = 0x1C;
  static constexpr std::uint32_t CCER = 0x20;
  static constexpr std::uint32_t CNT = 0x24;
  static constexpr std::uint32_t PSC = 0x28;
  static constexpr std::uint32_t ARR = 0x2C;
  static constexpr std::uint32_t RCR = 0x30;
  static constexpr std::uint32_t CCR1 = 0x34;  // CCR1 to CCR4, a word apart
  static constexpr std::uint32_t BDTR = 0x44;
  static constexpr std::uint32_t DCR = 0x48;
  static constexpr std::uint32_t DMAR = 0x4C;

  static constexpr std::uint32_t CEN = 1u << 0;   // CR1[0]
  static constexpr std::uint32_t UDIS = 1u << 1;  // CR1[1]: no update events
  static constexpr std::uint32_t URS = 1u << 2;   // CR1[2]: only over- and underflow set UIF
  static constexpr std::uint32_t OPM = 1u << 3;   // CR1[3]: one-pulse
  static constexpr std::uint32_t DIR = 1u << 4;   // CR1[4]: down
  static constexpr std::uint32_t CMS = 3u << 5;   // CR1[6:5]: centre-aligned modes
  static constexpr std::uint32_t ARPE = 1u << 7;  // CR1[7]: ARR preloaded
  static constexpr std::uint32_t UIE = 1u << 0;   // DIER[0]
  static constexpr std::uint32_t UIF = 1u << 0;   // SR[0]
  static constexpr std::uint32_t UG = 1u << 0;    // EGR[0]

  // `irq` is the update interrupt's number.
  Timer(int number, int irq, const std::uint64_t& cycles, Exceptions& exceptions, TickCycles tick_cycles);

  std::string name() const override { return "TIM" + std::to_string(number_); }
  std::optional<std::uint32_t> read(std::uint32_t offset) override;
  bool write(std::uint32_t offset, std::uint32_t value) override;
  std::optional<std::uint32_t> peek(std::uint32_t offset) override;
  // SR holds until the next update event, CNT until the next count.
  std::uint64_t read_stable_until(std::uint32_t offset) const override;
  NarrowWrite narrow_write(std::uint32_t) const override { return NarrowWrite::Merged; }
  void reset() override;

  std::uint64_t next_event() const override;
  void raise_due(std::uint64_t now) override;

 private:
  bool counting() const { return (cr1_ & CEN) && arr_shadow_ != 0; }
  bool centre() const { return (cr1_ & CMS) != 0; }
  std::uint64_t count_cycles() const { return (std::uint64_t{psc_shadow_} + 1) * tick_cycles_(); }
  std::uint64_t counts_to_update() const;
  std::uint64_t next_update() const;
  void update_event(bool sets_flag);
  void catch_up();
  void update_line();

  const int number_;
  const int irq_;
  const std::uint64_t& cycles_;
  Exceptions& exceptions_;
  const TickCycles tick_cycles_;

  std::uint32_t cr1_ = 0, cr2_ = 0, smcr_ = 0, dier_ = 0, sr_ = 0;
  std::uint32_t ccmr1_ = 0, ccmr2_ = 0, ccer_ = 0, rcr_ = 0, bdtr_ = 0, dcr_ = 0;
  std::uint32_t ccr_[4] = {};
  std::uint32_t psc_ = 0, psc_shadow_ = 0;
  std::uint32_t arr_ = 0xFFFF, arr_shadow_ = 0xFFFF;
  std::uint32_t cnt_ = 0;
  bool down_ = false;            // the direction the counter goes
  std::uint64_t base_ = 0;       // the cycle at which the counter held cnt_, at a count's start
};

}  // namespace vistrel::board
