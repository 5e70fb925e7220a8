#include "timer.h"

#include <algorithm>

namespace vistrel::board {

Timer::Timer(int number, int irq, const std::uint64_t& cycles, Exceptions& exceptions, TickCycles tick_cycles)
    : number_(number), irq_(irq), cycles_(cycles), exceptions_(exceptions), tick_cycles_(std::move(tick_cycles)) {}

// Counts from cnt_ to the next update event: the overflow at ARR back to 0
// counting up, the underflow at 0 back to ARR counting down; centre-aligned,
// the counter turns at ARR (overflow) and at 0 (underflow).
std::uint64_t Timer::counts_to_update() const {
  if (centre()) return down_ ? std::max(cnt_, 1u) : std::max(arr_shadow_ - std::min(cnt_, arr_shadow_), 1u);
  return down_ ? (std::uint64_t{cnt_} + 1) : (std::uint64_t{arr_shadow_} - std::min(cnt_, arr_shadow_) + 1);
}

std::uint64_t Timer::next_update() const {
  if (!counting()) return kNeverChanges;
  return base_ + counts_to_update() * count_cycles();
}

// The update event: PSC and a preloaded ARR take their new values, and UIF
// is set unless UDIS holds the event back.
void Timer::update_event(bool sets_flag) {
  psc_shadow_ = psc_;
  arr_shadow_ = arr_;
  if (sets_flag) sr_ |= UIF;
}

void Timer::catch_up() {
  const std::uint64_t now = cycles_;
  while (counting()) {
    const std::uint64_t at = next_update();
    if (at > now) {
      const std::uint64_t counts = (now - base_) / count_cycles();
      cnt_ = down_ ? cnt_ - static_cast<std::uint32_t>(counts) : cnt_ + static_cast<std::uint32_t>(counts);
      base_ += counts * count_cycles();
      return;
    }
    base_ = at;
    if (centre()) {
      cnt_ = down_ ? 0 : arr_shadow_;
      down_ = !down_;
    } else {
      cnt_ = down_ ? arr_ : 0;
    }
    if (!(cr1_ & UDIS)) update_event(true);
    if (!(cr1_ & ARPE)) arr_shadow_ = arr_;
    if (cr1_ & OPM) {
      cr1_ &= ~CEN;  // one pulse: the counter stops at the update event
      return;
    }
    // with the shadows as they now are, every whole period after this one is the same
    const std::uint64_t period_counts = centre() ? (2 * std::uint64_t{arr_shadow_}) : (std::uint64_t{arr_shadow_} + 1);
    const std::uint64_t period = period_counts * count_cycles();
    if (period != 0 && (arr_shadow_ == arr_ && psc_shadow_ == psc_) && now - base_ >= period)
      base_ += (now - base_) / period * period;
  }
}

void Timer::update_line() { exceptions_.set_line(irq_, (dier_ & sr_ & UIF) != 0); }

std::optional<std::uint32_t> Timer::peek(std::uint32_t offset) {
  if (offset > DMAR || (offset & 3)) return std::nullopt;
  catch_up();
  switch (offset) {
    case CR1:
      return cr1_ | (down_ ? DIR : 0);
    case CR2:
      return cr2_;
    case SMCR:
      return smcr_;
    case DIER:
      return dier_;
    case SR:
      return sr_;
    case EGR:
      return 0;  // write-only
    case CCMR1:
      return ccmr1_;
    case CCMR2:
      return ccmr2_;
    case CCER:
      return ccer_;
    case CNT:
      return cnt_;
    case PSC:
      return psc_;
    case ARR:
      return arr_;
    case RCR:
      return rcr_;
    case BDTR:
      return bdtr_;
    case DCR:
      return dcr_;
    case DMAR:
      return 0;
    default:
      return ccr_[(offset - CCR1) / 4];
  }
}

std::optional<std::uint32_t> Timer::read(std::uint32_t offset) {
  const auto value = peek(offset);
  update_line();
  return value;
}

bool Timer::write(std::uint32_t offset, std::uint32_t value) {
  if (offset > DMAR || (offset & 3)) return false;
  catch_up();
  switch (offset) {
    case CR1: {
      const bool starts = (value & CEN) && !(cr1_ & CEN);
      if (!centre()) down_ = (value & DIR) != 0;  // DIR is read-only while centre-aligned
      cr1_ = value & 0x3FF & ~DIR;
      if (starts) base_ = cycles_;
      break;
    }
    case CR2:
      cr2_ = value & 0xFF;
      break;
    case SMCR:
      smcr_ = value & 0xFFF7;
      break;
    case DIER:
      dier_ = value & 0x7FFF;
      break;
    case SR:  // rc_w0: a flag written 0 is cleared
      sr_ &= value | ~0x1E7Fu;
      break;
    case EGR:
      if (value & UG) {
        // counter and prescaler start over; UIF unless URS keeps it to over- and underflows
        cnt_ = down_ && !centre() ? arr_ : 0;
        base_ = cycles_;
        update_event(!(cr1_ & URS));
      }
      break;
    case CCMR1:
      ccmr1_ = value & 0xFFFF;
      break;
    case CCMR2:
      ccmr2_ = value & 0xFFFF;
      break;
    case CCER:
      ccer_ = value & 0x3333;
      break;
    case CNT:
      cnt_ = value & 0xFFFF;
      break;
    case PSC:
      psc_ = value & 0xFFFF;
      break;
    case ARR:
      arr_ = value & 0xFFFF;
      if (!(cr1_ & ARPE)) arr_shadow_ = arr_;
      break;
    case RCR:
      rcr_ = value & 0xFF;
      break;
    case BDTR:
      bdtr_ = value & 0xFFFF;
      break;
    case DCR:
      dcr_ = value & 0x1F1F;
      break;
    case DMAR:
      break;
    default:
      ccr_[(offset - CCR1) / 4] = value & 0xFFFF;
      break;
  }
  update_line();
  return true;
}

std::uint64_t Timer::read_stable_until(std::uint32_t offset) const {
  if (!counting()) return kNeverChanges;
  if (offset == CNT) return base_ + count_cycles();
  if (offset == SR || offset == CR1) return next_update();
  return kNeverChanges;
}

std::uint64_t Timer::next_event() const { return (dier_ & UIE) ? next_update() : kNeverChanges; }

void Timer::raise_due(std::uint64_t) {
  catch_up();
  update_line();
}

void Timer::reset() {
  cr1_ = cr2_ = smcr_ = dier_ = sr_ = 0;
  ccmr1_ = ccmr2_ = ccer_ = rcr_ = bdtr_ = dcr_ = 0;
  std::fill(std::begin(ccr_), std::end(ccr_), 0u);
  psc_ = psc_shadow_ = 0;
  arr_ = arr_shadow_ = 0xFFFF;
  cnt_ = 0;
  down_ = false;
  base_ = cycles_;
  exceptions_.set_line(irq_, false);
}

}  // namespace vistrel::board
