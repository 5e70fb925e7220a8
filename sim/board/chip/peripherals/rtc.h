// The real-time clock: a 20-bit prescaler (DIV, reloaded from PRL) dividing
// RTCCLK into seconds, and a 32-bit counter (CNT) of them, with an alarm
// (ALR). It lies in the backup domain: a system reset keeps the counter,
// prescaler and alarm, and resets only CRH, CRL and the APB interface, whose
// RSF the firmware clears and waits for again. PRL, CNT and ALR are written
// in configuration mode (CRL.CNF); leaving it starts the write into the
// RTCCLK domain, which takes three RTCCLK periods with RTOFF 0. Time is
// computed from the cycle count: the counter is a function of when it last
// started counting, at which rate, and from which values.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "board/clock.h"
#include "board/interrupt_source.h"
#include "board/peripheral.h"
#include "board/register_table.h"
#include "board/system/exceptions.h"
#include "board/time.h"

namespace vistrel::board {

class Rtc : public Peripheral, public InterruptSource {
 public:
  // Each register holds 16 bits. Reset values: CRL 0x0020, PRL 0x8000, DIV
  // 0x8000, ALR 0xFFFFFFFF, the others 0.
  static constexpr std::uint32_t CRH = 0x00;   // interrupt enables
  static constexpr std::uint32_t CRL = 0x04;   // flags, configuration mode
  static constexpr std::uint32_t PRLH = 0x08;  // PRL[19:16], write-only
  static constexpr std::uint32_t PRLL = 0x0C;  // PRL[15:0], write-only
  static constexpr std::uint32_t DIVH = 0x10;  // DIV[19:16], read-only
  static constexpr std::uint32_t DIVL = 0x14;  // DIV[15:0], read-only
  static constexpr std::uint32_t CNTH = 0x18;  // CNT[31:16]
  static constexpr std::uint32_t CNTL = 0x1C;  // CNT[15:0]
  static constexpr std::uint32_t ALRH = 0x20;  // ALR[31:16], write-only
  static constexpr std::uint32_t ALRL = 0x24;  // ALR[15:0], write-only

  static constexpr std::uint32_t SECIE = 1u << 0;  // CRH[0]
  static constexpr std::uint32_t ALRIE = 1u << 1;  // CRH[1]
  static constexpr std::uint32_t OWIE = 1u << 2;   // CRH[2]
  static constexpr std::uint32_t SECF = 1u << 0;   // CRL[0]: rc_w0
  static constexpr std::uint32_t ALRF = 1u << 1;   // CRL[1]: rc_w0
  static constexpr std::uint32_t OWF = 1u << 2;    // CRL[2]: rc_w0
  static constexpr std::uint32_t RSF = 1u << 3;    // CRL[3]: rc_w0, set by the next RTCCLK edge
  static constexpr std::uint32_t CNF = 1u << 4;    // CRL[4]: configuration mode
  static constexpr std::uint32_t RTOFF = 1u << 5;  // CRL[5]: read-only, 0 while a write crosses into RTCCLK

  using IgnoredWrite = std::function<void(std::uint32_t offset, std::uint32_t value, const std::string& why)>;

  struct Wiring {
    const std::uint64_t& cycles;
    const Clock& clock;
    Exceptions& exceptions;
    int irq;                                   // RTC, the global interrupt: second, alarm, overflow
    std::function<std::uint32_t()> rtcclk_hz;  // 0 while RTCCLK is off
    std::function<bool()> writable;            // PWR_CR.DBP
    std::function<void()> alarm;               // the alarm's rising edge, to EXTI line 17
    IgnoredWrite on_ignored_write;
  };

  explicit Rtc(Wiring wiring);

  std::string name() const override { return "RTC"; }
  RegisterRead read(std::uint32_t offset) override;
  bool write(std::uint32_t offset, std::uint32_t value) override;
  std::uint64_t read_stable_until(std::uint32_t offset) const override;
  NarrowWrite narrow_write(std::uint32_t offset) const override { return registers_.narrow_write(offset); }
  // A system reset: CRH and CRL, configuration mode and RSF; the count goes on.
  void reset() override;

  std::uint64_t next_event() const override;
  void raise_due(std::uint64_t now) override;

  // RCC has changed what drives RTCCLK: the count goes on at the new rate.
  void clock_changed();
  // A backup domain reset: everything back to its power-on state.
  void clear_domain();

 private:
  // Counting from `start` at `hz` (0: stopped), with CNT `cnt` and DIV `div` then.
  struct Run {
    Picoseconds start = 0;
    std::uint32_t hz = 0;
    std::uint32_t cnt = 0;
    std::uint32_t div = 0;
  };
  static constexpr Picoseconds kNoCommit = ~Picoseconds{0};

  Picoseconds now() const { return wiring_.clock.time_at(wiring_.cycles); }
  std::uint64_t ticks(Picoseconds t) const;
  Picoseconds tick_time(std::uint64_t tick) const;
  std::uint64_t seconds(std::uint64_t tick) const;
  Picoseconds second_time(std::uint64_t second) const;
  std::uint32_t div(std::uint64_t tick) const;
  std::uint32_t cnt(Picoseconds t) const { return run_.cnt + static_cast<std::uint32_t>(seconds(ticks(t))); }
  std::uint64_t cycles_at(Picoseconds t) const;
  Picoseconds next_rsf_edge() const;

  void advance(Picoseconds t);
  void raise_flags(Picoseconds t);
  void rebase(Picoseconds t);
  void commit();
  void update_line();
  std::uint32_t crl() const;
  void write_crl(std::uint32_t value);
  void stage(std::uint32_t offset, std::uint32_t value);

  const Wiring wiring_;

  static constexpr std::uint32_t kResetPrl = 0x8000, kResetDiv = 0x8000, kResetAlr = 0xFFFF'FFFF;

  Run run_{0, 0, 0, kResetDiv};
  std::uint32_t prl_ = kResetPrl;
  std::uint32_t alr_ = kResetAlr;
  std::uint64_t seconds_seen_ = 0;        // the seconds of run_ whose flags are raised
  RegisterFile<ALRL / 4 + 1> registers_;  // CRH; the others are worked out, or staged
  std::uint32_t flags_ = 0;               // SECF, ALRF, OWF
  bool cnf_ = false;
  bool rsf_ = false;
  Picoseconds rsf_cleared_at_ = 0;
  // Configuration mode's writes: PRL, CNT and ALR as they will be, and which were written.
  std::uint32_t staged_prl_ = 0, staged_cnt_ = 0, staged_alr_ = 0;
  std::uint32_t staged_ = 0;
  Picoseconds commit_at_ = kNoCommit;  // RTOFF 0 until the staged writes land then
  bool commit_waits_for_clock_ = false;
};

}  // namespace vistrel::board
