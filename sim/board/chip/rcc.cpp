#include "rcc.h"

#include <algorithm>

namespace vistrel::board {

namespace {

// CR
constexpr std::uint32_t HSION = 1u << 0, HSIRDY = 1u << 1, HSITRIM = 0x1Fu << 3;
constexpr std::uint32_t HSEON = 1u << 16, HSERDY = 1u << 17, HSEBYP = 1u << 18, CSSON = 1u << 19;
constexpr std::uint32_t PLLON = 1u << 24, PLLRDY = 1u << 25;
constexpr std::uint32_t kCrWritable = HSION | HSITRIM | HSEON | HSEBYP | CSSON | PLLON;

// CFGR
constexpr std::uint32_t SW = 0x3u, SWS_SHIFT = 2, SWS = 0x3u << SWS_SHIFT;
constexpr std::uint32_t HPRE_SHIFT = 4, HPRE = 0xFu << HPRE_SHIFT;
constexpr std::uint32_t PPRE1_SHIFT = 8, PPRE2_SHIFT = 11, ADCPRE_SHIFT = 14;
constexpr std::uint32_t PLLSRC = 1u << 16, PLLXTPRE = 1u << 17, PLLMUL_SHIFT = 18, PLLMUL = 0xFu << PLLMUL_SHIFT;
constexpr std::uint32_t kPllConfig = PLLSRC | PLLXTPRE | PLLMUL;
constexpr std::uint32_t kCfgrWritable = 0x077F'FFF3;  // all but SWS and the reserved bits

// CIR: flags [4:0] and [7], enables [12:8], clears [20:16] and [23]
constexpr std::uint32_t kCirEnables = 0x1Fu << 8;
constexpr std::uint32_t kCirClearShift = 16;
constexpr std::uint32_t HSIRDYF = 1u << 2, HSERDYF = 1u << 3, PLLRDYF = 1u << 4;

// The enable and reset bits of the medium-density line's peripherals.
// APB2: AFIO, IOPA-E, ADC1-2, TIM1, SPI1, USART1
constexpr std::uint32_t kApb2Implemented = 0x0000'5E7D;
// APB1: TIM2-4, WWDG, SPI2, USART2-3, I2C1-2, USB, CAN, BKP, PWR
constexpr std::uint32_t kApb1Implemented = 0x1AE6'4807;
// AHB: DMA1, SRAM, FLITF, CRC
constexpr std::uint32_t kAhbImplemented = 0x0000'0055;

// BDCR: LSEON, LSEBYP, RTCSEL[9:8], RTCEN; BDRST; LSERDY follows LSEON
constexpr std::uint32_t LSEON = 1u << 0, LSERDY = 1u << 1, BDRST = 1u << 16;
constexpr std::uint32_t RTCSEL_SHIFT = 8, RTCSEL = 0x3u << RTCSEL_SHIFT, RTCEN = 1u << 15;
constexpr std::uint32_t kHseRtcDivider = 128;
constexpr std::uint32_t kBdcrWritable = 0x0000'8305;

// CSR: LSION, LSIRDY follows it
constexpr std::uint32_t LSION = 1u << 0, LSIRDY = 1u << 1;

// A switch of the system clock resynchronises to both clocks: the board
// takes two cycles of the clock it leaves, then two of the one it takes.
constexpr std::uint32_t kSwitchCycles = 2;
constexpr Picoseconds kPicosPerSecond = 1'000'000'000'000;

// APB prescaler field PPREx: 0xx passes HCLK, 1xx divides it by 2 to 16.
std::uint32_t apb_divider(std::uint32_t field) { return field & 0x4 ? 2u << (field & 0x3) : 1; }
std::uint32_t apb_divided(std::uint32_t hclk, std::uint32_t field) { return hclk / apb_divider(field); }

}  // namespace

Rcc::Rcc(Crystal crystal, const std::uint64_t& cycles, const Clock& clock, ClockChange on_clock_change,
         IgnoredWrite on_ignored_write)
    : crystal_(crystal),
      cycles_(cycles),
      clock_(clock),
      on_clock_change_(std::move(on_clock_change)),
      on_ignored_write_(std::move(on_ignored_write)),
      ready_seen_(ready_bits()) {}

// ---- Oscillators: HSI at once, the crystal after its start-up time (an
// external clock on the pins, HSEBYP, at once), the PLL as soon as its input
// runs.

bool Rcc::hsi_ready() const { return cr_on_ & HSION; }
bool Rcc::hse_ready() const { return ready_at(kHse) <= now(); }
bool Rcc::pll_from_hse() const { return cfgr_ & PLLSRC; }
bool Rcc::pll_ready() const { return ready_at(kPll) <= now(); }

Picoseconds Rcc::ready_at(std::uint32_t source) const {
  switch (source) {
    case kHsi:
      return hsi_ready() ? 0 : kNever;
    case kHse:
      if (!(cr_on_ & HSEON) || !crystal_.starts) return kNever;
      return hse_on_at_ + ((cr_on_ & HSEBYP) ? 0 : crystal_.startup);
    case kPll:
      return (cr_on_ & PLLON) ? ready_at(pll_from_hse() ? kHse : kHsi) : kNever;
    default:
      return kNever;
  }
}

std::uint32_t Rcc::source_hz(std::uint32_t source) const {
  switch (source) {
    case kHse:
      return crystal_.hz;
    case kPll: {
      const std::uint32_t input = pll_from_hse() ? crystal_.hz / ((cfgr_ & PLLXTPRE) ? 2 : 1) : kHsiHz / 2;
      const std::uint32_t field = (cfgr_ & PLLMUL) >> PLLMUL_SHIFT;
      return input * (field >= 14 ? 16 : field + 2);
    }
    default:
      return kHsiHz;
  }
}

// Whether `source` clocks the system now, itself or as the PLL's input.
bool Rcc::drives_sysclk(std::uint32_t source) const {
  const std::uint32_t sws = (cfgr_ & SWS) >> SWS_SHIFT;
  if (sws == source) return true;
  return sws == kPll && source == (pll_from_hse() ? kHse : kHsi);
}

std::uint32_t Rcc::ready_bits() const {
  return (hsi_ready() ? HSIRDYF : 0) | (hse_ready() ? HSERDYF : 0) | (pll_ready() ? PLLRDYF : 0);
}

std::uint32_t Rcc::cr_value() const {
  return cr_on_ | (hsi_ready() ? HSIRDY : 0) | (hse_ready() ? HSERDY : 0) | (pll_ready() ? PLLRDY : 0);
}

// ---- The system clock switch: SW asks, SWS shows the switch once its
// target is ready and the switch has taken its time.

std::uint64_t Rcc::next_switch() const {
  const std::uint32_t target = cfgr_ & SW, shown = (cfgr_ & SWS) >> SWS_SHIFT;
  if (target == shown) return kNeverChanges;
  const Picoseconds ready = ready_at(target);
  if (ready == kNever) return kNeverChanges;
  const Picoseconds resynchronise =
      kSwitchCycles * kPicosPerSecond / source_hz(shown) + kSwitchCycles * kPicosPerSecond / source_hz(target);
  return clock_.cycles_at(std::max(switch_asked_at_, ready) + resynchronise);
}

void Rcc::catch_up() {
  latch_ready_flags();
  const std::uint64_t at = next_switch();
  if (at > cycles_) return;
  cfgr_ = (cfgr_ & ~SWS) | (cfgr_ & SW) << SWS_SHIFT;
  on_clock_change_(at);
}

// A ready flag is latched when its oscillator becomes ready with the ready
// interrupt enabled. Enables change only by writes, which catch up first.
void Rcc::latch_ready_flags() {
  const std::uint32_t ready = ready_bits();
  cir_flags_ |= ready & ~ready_seen_ & (cir_enables_ >> 8);
  ready_seen_ = ready;
}

// ---- Frequencies

std::uint32_t Rcc::sysclk_hz() const { return source_hz((cfgr_ & SWS) >> SWS_SHIFT); }

std::uint32_t Rcc::hclk_hz() const {
  static constexpr std::uint32_t kAhbShift[8] = {1, 2, 3, 4, 6, 7, 8, 9};  // HPRE 1000..1111
  const std::uint32_t hpre = (cfgr_ & HPRE) >> HPRE_SHIFT;
  return (hpre & 0x8) ? sysclk_hz() >> kAhbShift[hpre & 0x7] : sysclk_hz();
}

std::uint32_t Rcc::usb_clock_hz() const {
  constexpr std::uint32_t USBPRE = 1u << 22;  // CFGR[22]
  if (!pll_ready()) return 0;
  const std::uint32_t pll = source_hz(kPll);
  return (cfgr_ & USBPRE) ? pll : pll / 3 * 2;
}

std::uint32_t Rcc::pclk1_hz() const { return apb_divided(hclk_hz(), (cfgr_ >> PPRE1_SHIFT) & 0x7); }
std::uint32_t Rcc::pclk2_hz() const { return apb_divided(hclk_hz(), (cfgr_ >> PPRE2_SHIFT) & 0x7); }

std::uint32_t Rcc::apb1_divider() const { return apb_divider((cfgr_ >> PPRE1_SHIFT) & 0x7); }
std::uint32_t Rcc::apb2_divider() const { return apb_divider((cfgr_ >> PPRE2_SHIFT) & 0x7); }
// ADCPRE: PCLK2 divided by 2, 4, 6 or 8
std::uint32_t Rcc::adc_divider() const { return apb2_divider() * 2 * (((cfgr_ >> ADCPRE_SHIFT) & 0x3) + 1); }

// ---- Registers

RegisterRead Rcc::read(std::uint32_t offset) {
  catch_up();
  switch (offset) {
    case CR:
      return cr_value();
    case CFGR:
      return cfgr_;
    case CIR:
      return cir_enables_ | cir_flags_;
    case APB2RSTR:
      return apb2rstr_;
    case APB1RSTR:
      return apb1rstr_;
    case AHBENR:
      return ahbenr_;
    case APB2ENR:
      return apb2enr_;
    case APB1ENR:
      return apb1enr_;
    case BDCR:  // the crystal of the backup domain is taken to start at once
      return bdcr_ | ((bdcr_ & LSEON) ? LSERDY : 0);
    case CSR:
      return csr_ | ((csr_ & LSION) ? LSIRDY : 0);
    default:
      return std::nullopt;
  }
}

bool Rcc::clock_on(const ClockGate& gate) const {
  switch (gate.bus) {
    case Bus::Ahb:
      return ahb_clock_on(gate.bit);
    case Bus::Apb1:
      return apb1_clock_on(gate.bit);
    default:
      return apb2_clock_on(gate.bit);
  }
}

std::uint64_t Rcc::read_stable_until(std::uint32_t offset) const {
  switch (offset) {
    case CR:
    case CIR: {
      const Picoseconds ready = ready_at(kHse);
      return ready == kNever || ready <= now() ? kNeverChanges : clock_.cycles_at(ready);
    }
    case CFGR:
      return next_switch();
    default:
      return kNeverChanges;
  }
}

bool Rcc::write(std::uint32_t offset, std::uint32_t value) {
  catch_up();
  switch (offset) {
    case CR:
      write_cr(value);
      break;
    case CFGR:
      write_cfgr(value);
      break;
    case CIR:
      cir_enables_ = value & kCirEnables;
      cir_flags_ &= ~(value >> kCirClearShift);
      break;
    case APB2RSTR:
      reset_peripherals(Bus::Apb2, apb2rstr_ = value & kApb2Implemented, kApb2Implemented);
      break;
    case APB1RSTR:
      reset_peripherals(Bus::Apb1, apb1rstr_ = value & kApb1Implemented, kApb1Implemented);
      break;
    case AHBENR:
      ahbenr_ = value & kAhbImplemented;
      break;
    case APB2ENR:
      apb2enr_ = value & kApb2Implemented;
      break;
    case APB1ENR:
      apb1enr_ = value & kApb1Implemented;
      break;
    case BDCR:
      write_bdcr(value);
      break;
    case CSR:
      csr_ = (csr_ & ~LSION) | (value & LSION);
      if (value & RMVF) csr_ &= ~(PINRSTF | PORRSTF | SFTRSTF | IWDGRSTF | WWDGRSTF | LPWRRSTF);
      break;
    default:
      return false;
  }
  latch_ready_flags();
  on_clock_change_(cycles_);
  on_rtc_clock_change_();
  return true;
}

std::uint32_t Rcc::rtc_clock_hz() const {
  if (!(bdcr_ & RTCEN)) return 0;
  switch ((bdcr_ & RTCSEL) >> RTCSEL_SHIFT) {
    case 1:
      return (bdcr_ & LSEON) ? kLseHz : 0;
    case 2:
      return lsi_on() ? kLsiHz : 0;
    case 3:
      return hse_ready() ? crystal_.hz / kHseRtcDivider : 0;
    default:
      return 0;
  }
}

// The bits of `requested` that the chip keeps as they are while `locked`;
// a write that asks to change them is reported.
std::uint32_t Rcc::keep(std::uint32_t offset, std::uint32_t value, std::uint32_t requested, std::uint32_t current,
                        std::uint32_t bits, bool locked, const char* why) const {
  if (!locked || ((requested ^ current) & bits) == 0) return requested;
  on_ignored_write_(offset, value, why);
  return (requested & ~bits) | (current & bits);
}

void Rcc::write_cr(std::uint32_t value) {
  const std::uint32_t target = cfgr_ & SW;
  std::uint32_t next = value & kCrWritable;
  next = keep(CR, value, next, cr_on_, HSEBYP, cr_on_ & HSEON, "HSEBYP changes only while HSE is off");
  next = keep(CR, value, next, cr_on_, HSION, drives_sysclk(kHsi) || target == kHsi,
              "HSION stays set: HSI drives the system clock or is selected to");
  next = keep(CR, value, next, cr_on_, HSEON, drives_sysclk(kHse),
              "HSEON stays set: HSE drives the system clock, directly or through the PLL");
  next = keep(CR, value, next, cr_on_, PLLON, drives_sysclk(kPll) || target == kPll,
              "PLLON stays set: the PLL drives the system clock or is selected to");
  if ((next & HSEON) && !(cr_on_ & HSEON)) hse_on_at_ = now();
  cr_on_ = next;
}

void Rcc::write_cfgr(std::uint32_t value) {
  std::uint32_t next = (value & kCfgrWritable) | (cfgr_ & SWS);
  next = keep(CFGR, value, next, cfgr_, kPllConfig, cr_on_ & PLLON,
              "PLLSRC, PLLXTPRE and PLLMUL stay as they are while the PLL runs");
  if ((next & SW) != (cfgr_ & SW)) switch_asked_at_ = now();
  cfgr_ = next;
}

// A bit written 1 holds its peripheral in reset: the model goes back to its
// reset state, and stays there while the bit is set since it is reset again
// on each write that keeps it.
void Rcc::reset_peripherals(Bus bus, std::uint32_t value, std::uint32_t implemented) {
  if (value & implemented) on_peripheral_reset_(bus, value);
}

// The backup domain is written only with PWR_CR.DBP set; BDRST clears it,
// the backup registers and the RTC with it. RTCSEL, once set, stays until then.
void Rcc::write_bdcr(std::uint32_t value) {
  if (!backup_writable_()) {
    on_ignored_write_(BDCR, value, "the backup domain is write-protected: PWR_CR DBP is clear");
    return;
  }
  if (value & BDRST) {
    bdcr_ = BDRST;
    on_backup_reset_();
    return;
  }
  bdcr_ = keep(BDCR, value, value & kBdcrWritable, bdcr_, RTCSEL, (bdcr_ & RTCSEL) != 0,
               "RTCSEL stays as it is once set: only a backup domain reset (BDCR BDRST) changes it");
}

void Rcc::note_reset(ResetCause cause) {
  switch (cause) {
    case ResetCause::PowerOn:
      csr_ = PINRSTF | PORRSTF;
      bdcr_ = 0;
      break;
    case ResetCause::Software:
      csr_ |= PINRSTF | SFTRSTF;
      break;
    case ResetCause::IndependentWatchdog:
      csr_ |= PINRSTF | IWDGRSTF;
      break;
    case ResetCause::WindowWatchdog:
      csr_ |= PINRSTF | WWDGRSTF;
      break;
  }
}

void Rcc::reset() {
  cr_on_ = kResetCr;
  hse_on_at_ = 0;
  cfgr_ = 0;
  switch_asked_at_ = 0;
  cir_enables_ = cir_flags_ = 0;
  ready_seen_ = ready_bits();
  apb2enr_ = apb1enr_ = apb2rstr_ = apb1rstr_ = 0;
  ahbenr_ = kResetAhbenr;
  csr_ &= ~LSION;
  on_clock_change_(cycles_);
  on_rtc_clock_change_();
}

}  // namespace vistrel::board
