// The external interrupt and event controller: lines 0-15 follow pin n of
// the port AFIO's EXTICR selects for line n; lines 16-18 (PVD, RTC alarm,
// USB wakeup) are registers only, pended by SWIER. An edge RTSR or FTSR
// selects, on a line IMR unmasks, sets its bit of PR, which only writing 1
// clears; the NVIC sees each group's pending and unmasked lines as a level:
// EXTI0 to EXTI4 one each, EXTI9_5, EXTI15_10, and PVD, RTC alarm and USB
// wakeup. A selected edge or a software pend on a line EMR unmasks sends
// the core an event instead, or as well: what wakes a WFE.
//
// Pin levels are sampled whenever the firmware changes what a port presents
// and, as an interrupt source, at each change an outside driver makes on a
// pin of a line that takes its edges.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "board/interrupt_source.h"
#include "board/peripheral.h"
#include "board/register_table.h"
#include "board/system/exceptions.h"

namespace vistrel::board {

class Exti : public Peripheral, public InterruptSource {
 public:
  static constexpr std::uint32_t IMR = 0x00;
  static constexpr std::uint32_t EMR = 0x04;
  static constexpr std::uint32_t RTSR = 0x08;
  static constexpr std::uint32_t FTSR = 0x0C;
  static constexpr std::uint32_t SWIER = 0x10;
  static constexpr std::uint32_t PR = 0x14;

  static constexpr int kPinLines = 16;
  static constexpr std::uint32_t kLines = 0x7'FFFF;  // lines 0-18

  // What the lines 0-15 see: the level of line n's pin, and the first core
  // cycle at which it may change with no access of the core.
  struct Inputs {
    std::function<bool(int line)> level;
    std::function<std::uint64_t(int line)> stable_until;
  };

  // `event` is told of each event a line sends the core.
  Exti(Exceptions& exceptions, Inputs inputs, std::function<void()> event);

  std::string name() const override { return "EXTI"; }
  RegisterRead read(std::uint32_t offset) override { return registers_.read(offset); }
  bool write(std::uint32_t offset, std::uint32_t value) override;
  void reset() override;

  std::uint64_t next_event() const override { return due_; }
  void raise_due(std::uint64_t now) override;

  // A rising edge from inside the chip on the internal `lines` (the RTC
  // alarm on line 17): pended or sent as an event where RTSR selects it.
  void rise(std::uint32_t lines);
  // Looks at the pins again: a selected edge since the last look pends its line.
  void sample();
  // What each line's pin now shows becomes the level edges are measured from,
  // as when a line is moved to another port.
  void resample();

 private:
  std::uint32_t watched() const {
    return (registers_[IMR] | registers_[EMR]) & (registers_[RTSR] | registers_[FTSR]) & 0xFFFF;
  }
  void pend(std::uint32_t lines);
  void signal(std::uint32_t lines);
  void schedule();
  void update_lines();

  Exceptions& exceptions_;
  const Inputs inputs_;
  const std::function<void()> event_;

  RegisterFile<PR / 4 + 1> registers_;
  std::uint32_t levels_ = 0;  // each pin line's level at the last look
  std::uint64_t due_ = kNeverChanges;
};

}  // namespace vistrel::board
