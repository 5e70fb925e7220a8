// SysTick: the core's 24-bit down-counter, clocked by HCLK or HCLK/8, which
// pends its exception each time the count reaches 0 with TICKINT set. The
// count is derived from the executed cycle count when it is looked at, so
// nothing runs per cycle.
#pragma once

#include <cstdint>

#include "board/interrupt_source.h"
#include "board/peripheral.h"
#include "board/register_table.h"
#include "board/timed_events.h"
#include "exceptions.h"

namespace vistrel::board {

class SysTick : public Peripheral, public InterruptSource {
 public:
  static constexpr std::uint32_t CTRL = 0x00;
  static constexpr std::uint32_t LOAD = 0x04;
  static constexpr std::uint32_t VAL = 0x08;
  static constexpr std::uint32_t CALIB = 0x0C;

  static constexpr std::uint32_t ENABLE = 1u << 0;      // CTRL[0]
  static constexpr std::uint32_t TICKINT = 1u << 1;     // CTRL[1]
  static constexpr std::uint32_t CLKSOURCE = 1u << 2;   // CTRL[2]: 1 = HCLK, 0 = HCLK/8
  static constexpr std::uint32_t COUNTFLAG = 1u << 16;  // CTRL[16]
  static constexpr std::uint32_t kReloadMask = 0x00FF'FFFF;
  // CALIB[23:0]: TENMS, 9000 ticks: 1 ms at HCLK/8 from 72 MHz; a reference
  // clock exists (NOREF 0) and the value is exact (SKEW 0).
  static constexpr std::uint32_t kCalibration = 9000;

  SysTick(const std::uint64_t& cycles, Exceptions& exceptions);

  std::string name() const override { return "SysTick"; }
  RegisterRead read(std::uint32_t offset) override;
  bool write(std::uint32_t offset, std::uint32_t value) override;
  // CTRL with COUNTFLAG as it stands: only the core's read clears it.
  RegisterRead peek(std::uint32_t offset) override;
  // CTRL answers the same until COUNTFLAG is next set, VAL until the next
  // tick; LOAD only changes when written. All hold while the counter is off.
  std::uint64_t read_stable_until(std::uint32_t offset) const override;
  void reset() override;

  // With TICKINT set, the count's next arrival at 0 pends the exception.
  std::uint64_t next_event() const override;
  void raise_due(std::uint64_t now) override;

  // What a debugger sees, without the side effect of a CTRL read.
  std::uint32_t ctrl();
  std::uint32_t load() const { return registers_[LOAD]; }
  std::uint32_t val();
  bool counting() const { return (registers_[CTRL] & ENABLE) != 0; }

 private:
  enum class Event { Zero, Count };  // the count's next arrival at 0

  bool clocked_by_hclk() const { return (registers_[CTRL] & CLKSOURCE) != 0; }
  std::uint64_t ticks_now() const { return clocked_by_hclk() ? cycles_ : cycles_ / 8; }
  std::uint64_t cycle_of_tick(std::uint64_t tick) const { return clocked_by_hclk() ? tick : tick * 8; }
  // The cycle at which the count next reaches 0, as the counter now stands.
  std::uint64_t next_zero() const;
  void catch_up();
  // Counts down over `ticks` ticks of its clock; true when the count reached 0.
  bool count(std::uint64_t ticks);
  void schedule() { events_.set(Event::Zero, next_zero()); }

  const std::uint64_t& cycles_;
  Exceptions& exceptions_;
  RegisterFile<4> registers_;  // CTRL keeps ENABLE, TICKINT and CLKSOURCE; VAL is value_
  bool countflag_ = false;
  std::uint32_t value_ = 0;
  std::uint64_t value_tick_ = 0;  // the tick at which the counter held value_
  TimedEvents<Event> events_;
};

}  // namespace vistrel::board
