// Flash interface: the access control register (wait states, prefetch) and
// the program/erase controller. KEYR's two keys unlock CR; with CR.PG set a
// halfword write to the main flash programs it, and CR.STRT with PER or MER
// erases a 1 KiB page or the whole of it. BSY stays set for the operation's
// time (the datasheet's typical figures below), then EOP; PGERR refuses a
// halfword that is not erased. The option bytes are those of an unprotected
// part and cannot be programmed here.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "board/clock.h"
#include "board/interrupt_source.h"
#include "board/peripheral.h"
#include "board/register_table.h"
#include "board/time.h"
#include "board/timed_events.h"

namespace vistrel::board {

struct FlashWiring {
  const std::uint64_t& cycles;
  const Clock& clock;
  std::vector<std::uint8_t>& memory;                                         // the main flash, from offset 0
  std::function<void(bool level)> interrupt_line;                            // FLASH_IRQn
  std::function<void(std::uint32_t offset, std::uint32_t size)> changed;     // bytes programmed or erased
  std::function<void(std::uint32_t offset)> bus_error;                       // the write to a register fails
  std::function<void(std::uint32_t offset, const std::string& why)> refuse;  // not modelled: a firmware fault
  std::function<void(std::uint32_t offset, std::uint32_t value, const std::string& why)> ignored_write;
};

class FlashInterface : public Peripheral, public InterruptSource {
 public:
  static constexpr std::uint32_t ACR = 0x00;
  static constexpr std::uint32_t KEYR = 0x04;
  static constexpr std::uint32_t OPTKEYR = 0x08;
  static constexpr std::uint32_t SR = 0x0C;
  static constexpr std::uint32_t CR = 0x10;
  static constexpr std::uint32_t AR = 0x14;
  static constexpr std::uint32_t OBR = 0x1C;
  static constexpr std::uint32_t WRPR = 0x20;

  static constexpr std::uint32_t kKey1 = 0x4567'0123, kKey2 = 0xCDEF'89AB;

  static constexpr std::uint32_t BSY = 1u << 0;       // SR[0]: BSY
  static constexpr std::uint32_t PGERR = 1u << 2;     // SR[2]: PGERR, rc_w1
  static constexpr std::uint32_t WRPRTERR = 1u << 4;  // SR[4]: WRPRTERR, rc_w1
  static constexpr std::uint32_t EOP = 1u << 5;       // SR[5]: EOP, rc_w1

  static constexpr std::uint32_t PG = 1u << 0;      // CR[0]: PG
  static constexpr std::uint32_t PER = 1u << 1;     // CR[1]: PER
  static constexpr std::uint32_t MER = 1u << 2;     // CR[2]: MER
  static constexpr std::uint32_t OPTPG = 1u << 4;   // CR[4]: OPTPG
  static constexpr std::uint32_t OPTER = 1u << 5;   // CR[5]: OPTER
  static constexpr std::uint32_t STRT = 1u << 6;    // CR[6]: STRT
  static constexpr std::uint32_t LOCK = 1u << 7;    // CR[7]: LOCK
  static constexpr std::uint32_t OPTWRE = 1u << 9;  // CR[9]: OPTWRE
  static constexpr std::uint32_t ERRIE = 1u << 10;  // CR[10]: ERRIE
  static constexpr std::uint32_t EOPIE = 1u << 12;  // CR[12]: EOPIE

  static constexpr int kIrq = 4;                    // FLASH
  static constexpr std::uint32_t kPageSize = 1024;  // medium density
  // The datasheet's typical times: a halfword's programming, a page's erase,
  // the mass erase.
  static constexpr Picoseconds kProgramTime = 52'500'000;  // 52.5 us
  static constexpr Picoseconds kPageEraseTime = millis(20);
  static constexpr Picoseconds kMassEraseTime = millis(20);
  // OBR of an unprotected part: RDPRT and OPTERR clear, the user bits and both data bytes all ones.
  static constexpr std::uint32_t kObr = 0x03FF'FFFC;
  static constexpr std::uint32_t kWrpr = 0xFFFF'FFFF;  // no page write-protected

  explicit FlashInterface(FlashWiring wiring);

  std::string name() const override { return "FLASH"; }
  RegisterRead read(std::uint32_t offset) override;
  bool write(std::uint32_t offset, std::uint32_t value) override;
  std::uint64_t read_stable_until(std::uint32_t offset) const override;
  void reset() override;

  std::uint64_t next_event() const override { return events_.next(); }
  void raise_due(std::uint64_t now) override { finish(now); }

  std::uint32_t latency() const { return registers_[ACR] & kLatency; }
  bool prefetch_on() const { return registers_[ACR] & kPrftbe; }

  // The core's write of `size` bytes to the main flash at `offset`: false is
  // a bus error. The core waits for an operation under way before it.
  bool program(std::uint32_t offset, unsigned size, std::uint32_t value);
  // The cycle the operation under way ends at; the cycle count now if none is.
  std::uint64_t busy_until() const {
    return events_.pending(Event::OperationEnds) ? events_.at(Event::OperationEnds) : wiring_.cycles;
  }

 private:
  static constexpr std::uint32_t kLatency = 0x7;     // ACR[2:0]: LATENCY
  static constexpr std::uint32_t kPrftbe = 1u << 4;  // ACR[4]: PRFTBE
  static constexpr std::uint32_t kPrftbs = 1u << 5;  // ACR[5]: PRFTBS, follows PRFTBE
  // The programming or erase under way ends: BSY clears, EOP sets.
  enum class Event { OperationEnds, Count };

  void write_key(std::uint32_t value);
  void write_cr(std::uint32_t value);
  void start(Picoseconds duration);
  void erase(std::uint32_t offset, std::uint32_t size, Picoseconds duration);
  void finish(std::uint64_t now);
  void update_line();

  FlashWiring wiring_;
  RegisterFile<WRPR / 4 + 1> registers_;  // SR keeps PGERR, WRPRTERR and EOP: BSY comes from events_
  TimedEvents<Event> events_;
  bool key1_written_ = false;
  bool keys_refused_ = false;  // a wrong key: KEYR and CR stay locked until reset
};

}  // namespace vistrel::board
