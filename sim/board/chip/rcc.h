// Reset and clock control: oscillators, PLL, system clock switch, bus
// prescalers, clock interrupts, the peripheral clock gates and reset bits of
// each bus, the backup domain's clock control and the reset flags, with the
// chip's own rules: what drives the system clock stays on, the PLL keeps its
// configuration while it runs, the crystal takes its start-up time, and a
// clock switch shows in SWS only once it has happened. A write the chip
// ignores is ignored and reported.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "board/clock.h"
#include "board/peripheral.h"
#include "board/time.h"

namespace vistrel::board {

// The bus whose enable and reset registers hold a peripheral's bits.
enum class Bus { Ahb, Apb1, Apb2 };

// A peripheral's clock enable bit, with its name as the manual gives it: the
// same position in the bus's reset register resets the peripheral.
struct ClockGate {
  Bus bus;
  std::uint32_t bit;
  const char* name;  // e.g. "USART2EN"
};

// What last reset the chip, as CSR's flags record it.
enum class ResetCause { PowerOn, Software, IndependentWatchdog, WindowWatchdog };

// The crystal on the HSE pins.
struct Crystal {
  std::uint32_t hz = 8'000'000;
  bool starts = true;                   // false: it never oscillates
  Picoseconds startup = micros(1'000);  // from HSEON to a stable clock
};

class Rcc : public Peripheral {
 public:
  static constexpr std::uint32_t CR = 0x00;
  static constexpr std::uint32_t CFGR = 0x04;
  static constexpr std::uint32_t CIR = 0x08;
  static constexpr std::uint32_t APB2RSTR = 0x0C;
  static constexpr std::uint32_t APB1RSTR = 0x10;
  static constexpr std::uint32_t AHBENR = 0x14;
  static constexpr std::uint32_t APB2ENR = 0x18;
  static constexpr std::uint32_t APB1ENR = 0x1C;
  static constexpr std::uint32_t BDCR = 0x20;
  static constexpr std::uint32_t CSR = 0x24;

  // CSR[31:24]: the reset flags, and RMVF which clears them
  static constexpr std::uint32_t RMVF = 1u << 24, PINRSTF = 1u << 26, PORRSTF = 1u << 27, SFTRSTF = 1u << 28,
                                 IWDGRSTF = 1u << 29, WWDGRSTF = 1u << 30, LPWRRSTF = 1u << 31;

  static constexpr std::uint32_t kHsiHz = 8'000'000;

  // Told the cycle from which the core clock runs at hclk_hz().
  using ClockChange = std::function<void(std::uint64_t cycle)>;
  // Told of each write, or part of one, the chip ignores, and why.
  using IgnoredWrite = std::function<void(std::uint32_t offset, std::uint32_t value, const std::string& why)>;
  // Told of the peripherals a reset register's write resets: the bits set.
  using PeripheralReset = std::function<void(Bus bus, std::uint32_t bits)>;
  // Whether the backup domain takes writes (PWR_CR.DBP).
  using BackupAccess = std::function<bool()>;
  // Told that RTCCLK may have changed, or that BDRST has reset the backup domain.
  using BackupDomain = std::function<void()>;

  // `cycles` and `clock` give the time: the core's cycle count and its rate.
  Rcc(Crystal crystal, const std::uint64_t& cycles, const Clock& clock, ClockChange on_clock_change,
      IgnoredWrite on_ignored_write);

  std::string name() const override { return "RCC"; }
  RegisterRead read(std::uint32_t offset) override;
  bool write(std::uint32_t offset, std::uint32_t value) override;
  // CR and CIR hold until the crystal becomes ready, CFGR until a pending
  // switch completes.
  std::uint64_t read_stable_until(std::uint32_t offset) const override;
  // Back to HSI with every oscillator but HSI off; the crystal starts over.
  // The reset flags and the backup domain's BDCR stay as they are.
  void reset() override;
  // The chip has been reset by `cause`: CSR records it. A reset from inside
  // the chip drives the NRST pin too, which sets PINRSTF beside its own flag.
  void note_reset(ResetCause cause);

  void set_peripheral_reset(PeripheralReset on_reset) { on_peripheral_reset_ = std::move(on_reset); }
  void set_backup_access(BackupAccess writable) { backup_writable_ = std::move(writable); }
  void set_rtc_clock_change(BackupDomain on_change) { on_rtc_clock_change_ = std::move(on_change); }
  void set_backup_reset(BackupDomain on_reset) { on_backup_reset_ = std::move(on_reset); }

  // The cycle at which a pending clock switch completes (kNeverChanges: none).
  std::uint64_t next_switch() const;
  // Completes a clock switch whose cycle has come.
  void catch_up();

  std::uint32_t sysclk_hz() const;
  std::uint32_t hclk_hz() const;
  std::uint32_t pclk1_hz() const;
  std::uint32_t pclk2_hz() const;
  bool apb2_clock_on(std::uint32_t enable_bit) const { return (apb2enr_ & enable_bit) != 0; }
  bool apb1_clock_on(std::uint32_t enable_bit) const { return (apb1enr_ & enable_bit) != 0; }
  bool ahb_clock_on(std::uint32_t enable_bit) const { return (ahbenr_ & enable_bit) != 0; }
  bool clock_on(const ClockGate& gate) const;
  // HCLK cycles per cycle of the APB1 and APB2 clocks, of the timers' clocks
  // behind them (twice the bus clock when its prescaler divides), and of ADCCLK.
  std::uint32_t apb1_divider() const;
  std::uint32_t apb2_divider() const;
  static std::uint32_t timer_divider(std::uint32_t apb_divider) { return apb_divider == 1 ? 1 : apb_divider / 2; }
  std::uint32_t adc_divider() const;
  // USBCLK: PLLCLK / 1.5, or PLLCLK with USBPRE set; 0 while the PLL is not ready.
  std::uint32_t usb_clock_hz() const;
  // The 40 kHz internal oscillator: CSR.LSION.
  bool lsi_on() const { return csr_ & 1u; }
  // RTCCLK as BDCR's RTCSEL and RTCEN give it: LSE, LSI or HSE / 128; 0 while off.
  std::uint32_t rtc_clock_hz() const;
  static constexpr std::uint32_t kLseHz = 32'768, kLsiHz = 40'000;

 private:
  enum Source : std::uint32_t { kHsi = 0, kHse = 1, kPll = 2 };
  static constexpr Picoseconds kNever = ~Picoseconds{0};

  Picoseconds now() const { return clock_.time_at(cycles_); }
  bool hsi_ready() const;
  bool hse_ready() const;
  bool pll_ready() const;
  bool pll_from_hse() const;
  std::uint32_t source_hz(std::uint32_t source) const;
  Picoseconds ready_at(std::uint32_t source) const;
  bool drives_sysclk(std::uint32_t source) const;
  std::uint32_t cr_value() const;
  std::uint32_t ready_bits() const;
  void latch_ready_flags();
  void write_cr(std::uint32_t value);
  void write_cfgr(std::uint32_t value);
  void write_bdcr(std::uint32_t value);
  void reset_peripherals(Bus bus, std::uint32_t value, std::uint32_t implemented);
  std::uint32_t keep(std::uint32_t offset, std::uint32_t value, std::uint32_t requested, std::uint32_t current,
                     std::uint32_t bits, bool locked, const char* why) const;

  const Crystal crystal_;
  const std::uint64_t& cycles_;
  const Clock& clock_;
  const ClockChange on_clock_change_;
  const IgnoredWrite on_ignored_write_;
  PeripheralReset on_peripheral_reset_ = [](Bus, std::uint32_t) {};
  BackupAccess backup_writable_ = [] { return true; };
  BackupDomain on_rtc_clock_change_ = [] {};
  BackupDomain on_backup_reset_ = [] {};

  static constexpr std::uint32_t kResetCr = 0x0000'0081;  // HSION, and HSITRIM = 16

  std::uint32_t cr_on_ = kResetCr;
  Picoseconds hse_on_at_ = 0;        // when HSEON was last set
  std::uint32_t cfgr_ = 0;           // SWS kept in cfgr_[3:2]
  Picoseconds switch_asked_at_ = 0;  // when SW last asked for a source SWS does not show
  std::uint32_t cir_enables_ = 0;
  std::uint32_t cir_flags_ = 0;
  std::uint32_t ready_seen_ = 0;  // the ready flags as last looked at, to latch their rise
  std::uint32_t apb2enr_ = 0;
  static constexpr std::uint32_t kResetAhbenr = 0x14;  // SRAMEN, FLITFEN
  std::uint32_t apb1enr_ = 0;
  std::uint32_t ahbenr_ = kResetAhbenr;
  std::uint32_t apb2rstr_ = 0;
  std::uint32_t apb1rstr_ = 0;
  std::uint32_t bdcr_ = 0;                 // kept through a system reset
  std::uint32_t csr_ = PINRSTF | PORRSTF;  // the flags kept through a system reset
};

}  // namespace vistrel::board
