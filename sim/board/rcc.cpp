#include "rcc.h"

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
constexpr std::uint32_t PLLSRC = 1u << 16, PLLXTPRE = 1u << 17, PLLMUL_SHIFT = 18, PLLMUL = 0xFu << PLLMUL_SHIFT;
constexpr std::uint32_t kPllConfig = PLLSRC | PLLXTPRE | PLLMUL;
constexpr std::uint32_t kCfgrWritable = 0x077F'FFF3;  // all but SWS and the reserved bits

// CIR: flags [4:0] and [7], enables [12:8], clears [20:16] and [23]
constexpr std::uint32_t kCirEnables = 0x1Fu << 8;
constexpr std::uint32_t kCirClearShift = 16;
constexpr std::uint32_t HSIRDYF = 1u << 2, HSERDYF = 1u << 3, PLLRDYF = 1u << 4;

// APB2ENR of the medium-density line: AFIO, IOPA-E, ADC1-2, TIM1, SPI1, USART1
constexpr std::uint32_t kApb2Implemented = 0x0000'5E7D;

}  // namespace

Rcc::Rcc(std::uint32_t hse_hz, bool hse_starts, std::function<void()> on_hclk_change)
    : hse_hz_(hse_hz), hse_starts_(hse_starts), on_hclk_change_(std::move(on_hclk_change)) {}

bool Rcc::hsi_ready() const { return cr_on_ & HSION; }
bool Rcc::hse_ready() const { return (cr_on_ & HSEON) && hse_starts_; }
bool Rcc::pll_from_hse() const { return cfgr_ & PLLSRC; }
bool Rcc::pll_ready() const { return (cr_on_ & PLLON) && (pll_from_hse() ? hse_ready() : hsi_ready()); }

bool Rcc::source_ready(std::uint32_t source) const {
  switch (source) {
    case kHsi:
      return hsi_ready();
    case kHse:
      return hse_ready();
    case kPll:
      return pll_ready();
    default:
      return false;
  }
}

std::uint32_t Rcc::ready_bits() const {
  return (hsi_ready() ? HSIRDYF : 0) | (hse_ready() ? HSERDYF : 0) | (pll_ready() ? PLLRDYF : 0);
}

std::uint32_t Rcc::cr_value() const {
  return cr_on_ | (hsi_ready() ? HSIRDY : 0) | (hse_ready() ? HSERDY : 0) | (pll_ready() ? PLLRDY : 0);
}

std::uint32_t Rcc::sysclk_hz() const {
  switch ((cfgr_ & SWS) >> SWS_SHIFT) {
    case kHse:
      return hse_hz_;
    case kPll: {
      const std::uint32_t input = pll_from_hse() ? hse_hz_ / ((cfgr_ & PLLXTPRE) ? 2 : 1) : kHsiHz / 2;
      const std::uint32_t field = (cfgr_ & PLLMUL) >> PLLMUL_SHIFT;
      return input * (field >= 14 ? 16 : field + 2);
    }
    default:
      return kHsiHz;
  }
}

std::uint32_t Rcc::hclk_hz() const {
  static constexpr std::uint32_t kAhbShift[8] = {1, 2, 3, 4, 6, 7, 8, 9};  // HPRE 1000..1111
  const std::uint32_t hpre = (cfgr_ & HPRE) >> HPRE_SHIFT;
  return (hpre & 0x8) ? sysclk_hz() >> kAhbShift[hpre & 0x7] : sysclk_hz();
}

std::optional<std::uint32_t> Rcc::read(std::uint32_t offset) {
  switch (offset) {
    case CR:
      return cr_value();
    case CFGR:
      return cfgr_;
    case CIR:
      return cir_enables_ | cir_flags_;
    case APB2ENR:
      return apb2enr_;
    default:
      return std::nullopt;
  }
}

bool Rcc::write(std::uint32_t offset, std::uint32_t value) {
  const std::uint32_t ready_before = ready_bits();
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
    case APB2ENR:
      apb2enr_ = value & kApb2Implemented;
      break;
    default:
      return false;
  }
  latch_ready_flags(ready_before);
  on_hclk_change_();
  return true;
}

void Rcc::write_cr(std::uint32_t value) {
  std::uint32_t next = value & kCrWritable;
  // HSEBYP changes only while HSE is off
  if (cr_on_ & HSEON) next = (next & ~HSEBYP) | (cr_on_ & HSEBYP);
  // an oscillator or the PLL that drives the system clock stays on
  const std::uint32_t sws = (cfgr_ & SWS) >> SWS_SHIFT;
  if (sws == kHsi || (sws == kPll && !pll_from_hse())) next |= HSION;
  if (sws == kHse || (sws == kPll && pll_from_hse())) next |= HSEON;
  if (sws == kPll) next |= PLLON;
  cr_on_ = next;
  write_cfgr(cfgr_);  // a pending switch completes once its source is ready
}

void Rcc::write_cfgr(std::uint32_t value) {
  std::uint32_t next = (value & kCfgrWritable) | (cfgr_ & SWS);
  // the PLL configuration is fixed while the PLL runs
  if (cr_on_ & PLLON) next = (next & ~kPllConfig) | (cfgr_ & kPllConfig);
  const std::uint32_t target = next & SW;
  if (source_ready(target)) next = (next & ~SWS) | (target << SWS_SHIFT);
  cfgr_ = next;
}

// A ready flag is latched when its oscillator becomes ready with the ready
// interrupt enabled.
void Rcc::latch_ready_flags(std::uint32_t ready_before) {
  const std::uint32_t rising = ready_bits() & ~ready_before;
  cir_flags_ |= rising & (cir_enables_ >> 8);
}

}  // namespace vistrel::board
