// The window watchdog: a 7-bit down-counter clocked by PCLK1 / 4096 divided
// again by 2^WDGTB. Once WDGA enables it (only a reset disables it), the
// chip is reset when the counter passes from 0x40 to 0x3F, or when CR is
// written while the counter still lies above the window W. The counter
// reaching 0x40 sets EWIF, the early wakeup, whose interrupt EWI enables
// and only a reset disables.
#pragma once

#include <cstdint>
#include <functional>

#include "board/clock.h"
#include "board/interrupt_source.h"
#include "board/peripheral.h"
#include "board/register_table.h"
#include "board/system/exceptions.h"
#include "board/time.h"

namespace vistrel::board {

class Wwdg : public Peripheral, public InterruptSource {
 public:
  static constexpr std::uint32_t CR = 0x00;
  static constexpr std::uint32_t CFR = 0x04;
  static constexpr std::uint32_t SR = 0x08;

  static constexpr std::uint32_t WDGA = 1u << 7;  // CR[7]
  static constexpr std::uint32_t EWI = 1u << 9;   // CFR[9]
  static constexpr std::uint32_t EWIF = 1u << 0;  // SR[0]
  static constexpr int kIrq = 0;                  // WWDG

  using Expired = std::function<void()>;

  // `pclk1_hz` gives the APB1 clock the counter runs from.
  Wwdg(const std::uint64_t& cycles, const Clock& clock, std::function<std::uint32_t()> pclk1_hz, Exceptions& exceptions,
       Expired on_expired);

  std::string name() const override { return "WWDG"; }
  RegisterRead read(std::uint32_t offset) override;
  bool write(std::uint32_t offset, std::uint32_t value) override;
  // CR follows the counter, SR its arrival at 0x40.
  std::uint64_t read_stable_until(std::uint32_t offset) const override;
  void reset() override;

  std::uint64_t next_event() const override;
  void raise_due(std::uint64_t now) override;

 private:
  Picoseconds now() const { return clock_.time_at(cycles_); }
  Picoseconds count_period() const;
  std::uint32_t counter() const;
  // When the counter, counting on from its last load, shows `value`.
  Picoseconds reaches(std::uint32_t value) const;
  void update_line();

  const std::uint64_t& cycles_;
  const Clock& clock_;
  const std::function<std::uint32_t()> pclk1_hz_;
  Exceptions& exceptions_;
  const Expired on_expired_;

  static constexpr std::uint32_t kResetCounter = 0x7F;

  bool enabled_ = false;
  std::uint32_t loaded_ = kResetCounter;  // T[6:0] as last written
  Picoseconds loaded_at_ = 0;
  RegisterFile<SR / 4 + 1> registers_;  // CFR; CR is the counter, SR EWIF
  bool ewif_ = false;
  bool early_seen_ = false;  // EWIF raised for the current load
};

}  // namespace vistrel::board
