#include "timer.h"

#include <algorithm>

namespace vistrel::board {

namespace {

constexpr Register kRegisters[] = {
    // CR1[9:8]: CKD, CR1[7]: ARPE, CR1[6:5]: CMS, CR1[4]: DIR, CR1[3]: OPM, CR1[2]: URS, CR1[1]: UDIS, CR1[0]: CEN
    {Timer::CR1, "CR1", 0, 0x3FF & ~Timer::DIR, NarrowWrite::Merged},
    {Timer::CR2, "CR2", 0, 0xFF, NarrowWrite::Merged},      // CR2[7]: TI1S, CR2[6:4]: MMS, CR2[3]: CCDS, ...
    {Timer::SMCR, "SMCR", 0, 0xFFF7, NarrowWrite::Merged},  // SMCR[15]: ETP, ..., SMCR[6:4]: TS, SMCR[2:0]: SMS
    // DIER[14]: TDE, ..., DIER[8]: UDE, DIER[7]: BIE, DIER[6]: TIE, DIER[5]: COMIE, DIER[4:1]: CCxIE, DIER[0]: UIE
    {Timer::DIER, "DIER", 0, 0x7FFF, NarrowWrite::Merged},
    // SR[12:9]: CCxOF, SR[7]: BIF, SR[6]: TIF, SR[5]: COMIF, SR[4:1]: CCxIF, SR[0]: UIF; rc_w0
    {Timer::SR, "SR", 0, 0x1E7F, NarrowWrite::Merged},
    // EGR[7]: BG, EGR[6]: TG, EGR[5]: COMG, EGR[4:1]: CCxG, EGR[0]: UG; write-only, reads 0
    {Timer::EGR, "EGR", 0, 0, NarrowWrite::Merged},
    {Timer::CCMR1, "CCMR1", 0, 0xFFFF, NarrowWrite::Merged},  // a byte a channel, channels 1 and 2
    {Timer::CCMR2, "CCMR2", 0, 0xFFFF, NarrowWrite::Merged},  // channels 3 and 4
    {Timer::CCER, "CCER", 0, 0x3333, NarrowWrite::Merged},    // CCER[4n+1]: CCxP, CCER[4n]: CCxE
    {Timer::CNT, "CNT", 0, 0xFFFF, NarrowWrite::Merged},
    {Timer::PSC, "PSC", 0, 0xFFFF, NarrowWrite::Merged},
    {Timer::ARR, "ARR", 0xFFFF, 0xFFFF, NarrowWrite::Merged},
    {Timer::RCR, "RCR", 0, 0xFF, NarrowWrite::Merged},
    {Timer::CCR1, "CCR1", 0, 0xFFFF, NarrowWrite::Merged},  // read-only while the channel captures
    {Timer::CCR1 + 4, "CCR2", 0, 0xFFFF, NarrowWrite::Merged},
    {Timer::CCR1 + 8, "CCR3", 0, 0xFFFF, NarrowWrite::Merged},
    {Timer::CCR4, "CCR4", 0, 0xFFFF, NarrowWrite::Merged},
    // BDTR[15]: MOE, BDTR[14]: AOE, BDTR[13]: BKP, BDTR[12]: BKE, ..., BDTR[7:0]: DTG
    {Timer::BDTR, "BDTR", 0, 0xFFFF, NarrowWrite::Merged},
    {Timer::DCR, "DCR", 0, 0x1F1F, NarrowWrite::Merged},  // DCR[12:8]: DBL, DCR[4:0]: DBA
    {Timer::DMAR, "DMAR", 0, 0, NarrowWrite::Merged},     // reads 0: the timers' DMA bursts are not modelled
};

constexpr std::uint32_t kCcFlags = 0xFu << 1;  // SR[4:1] and DIER[4:1]: the four channels'
constexpr std::uint32_t kSrFlags = 0x1E7F;     // UIF, CC1IF-CC4IF, COMIF, TIF, BIF, CC1OF-CC4OF
constexpr std::uint32_t OCPE = 1u << 3;        // CCMRx OCxPE: CCR preloaded
constexpr std::uint32_t CKD_SHIFT = 8;

// ICxF[3:0]: the filter samples the input every `divider` cycles of the timer
// clock (or of tDTS, which CKD divides from it) and follows it once it has
// seen `samples` in a row at the new level.
struct Filter {
  bool dts;
  std::uint64_t divider, samples;
};
constexpr Filter kFilters[16] = {
    {false, 1, 0}, {false, 1, 2}, {false, 1, 4}, {false, 1, 8}, {true, 2, 6},  {true, 2, 8},
    {true, 4, 6},  {true, 4, 8},  {true, 8, 6},  {true, 8, 8},  {true, 16, 5}, {true, 16, 6},
    {true, 16, 8}, {true, 32, 5}, {true, 32, 6}, {true, 32, 8},
};
constexpr std::uint64_t kDtsDivider[4] = {1, 2, 4, 4};  // CKD 11 is reserved

void set_bit(std::uint8_t& bits, int n, bool on) {
  bits = static_cast<std::uint8_t>(on ? bits | (1u << n) : bits & ~(1u << n));
}

}  // namespace

Timer::Timer(DeviceWiring device, int cc_irq, bool main_output, TimerPins pins)
    : device_(std::move(device)),
      cc_irq_(cc_irq),
      main_output_(main_output),
      pins_(std::move(pins)),
      registers_(kRegisters) {}

// ---- Time base

// Counts from cnt_ to the next update event: the overflow at ARR back to 0
// counting up, the underflow at 0 back to ARR counting down; centre-aligned,
// the counter turns at ARR (overflow) and at 0 (underflow).
std::uint64_t Timer::counts_to_update() const {
  if (centre()) return down_ ? std::max(cnt_, 1u) : std::max(arr_shadow_ - std::min(cnt_, arr_shadow_), 1u);
  return down_ ? (std::uint64_t{cnt_} + 1) : (std::uint64_t{arr_shadow_} - std::min(cnt_, arr_shadow_) + 1);
}

// Counts from cnt_ until the counter comes to `value` by counting, short of
// the next update event; 0 when it does not.
std::uint64_t Timer::counts_to(std::uint32_t value) const {
  if (down_) {
    const std::uint32_t bottom = centre() ? 1 : 0;
    return value < cnt_ && value >= bottom ? cnt_ - value : 0;
  }
  const std::uint32_t top = centre() ? arr_shadow_ - 1 : arr_shadow_;
  return value > cnt_ && value <= top ? value - cnt_ : 0;
}

std::uint64_t Timer::next_update() const {
  if (!counting()) return kNeverChanges;
  return base_ + counts_to_update() * count_cycles();
}

// The next update event or match of an output channel's CCR.
std::uint64_t Timer::next_step() const {
  if (!counting()) return kNeverChanges;
  std::uint64_t counts = counts_to_update();
  for (int c = 0; c < kChannels; ++c) {
    const std::uint64_t to_match = is_input(c) ? 0 : counts_to(compared_[c]);
    if (to_match != 0) counts = std::min(counts, to_match);
  }
  return base_ + counts * count_cycles();
}

std::uint64_t Timer::next_input() const { return filter_at_.next(); }

// The update event: PSC, a preloaded ARR and the preloaded CCRs take their
// new values, and UIF is set unless UDIS holds the event back.
void Timer::update_event(bool sets_flag) {
  psc_shadow_ = registers_[PSC];
  arr_shadow_ = registers_[ARR];
  for (int c = 0; c < kChannels; ++c)
    if (!is_input(c)) compared_[static_cast<std::size_t>(c)] = registers_[ccr_offset(c)];
  if (sets_flag) registers_[SR] |= UIF;
}

// To `cycle`, short of the next step: only the count moves.
void Timer::advance_to(std::uint64_t cycle) {
  if (!counting() || cycle <= base_) return;
  const std::uint64_t counts = (cycle - base_) / count_cycles();
  cnt_ = down_ ? cnt_ - static_cast<std::uint32_t>(counts) : cnt_ + static_cast<std::uint32_t>(counts);
  base_ += counts * count_cycles();
}

// The counter comes to its next update or compare match: the update's
// reloads, then what the channels do at the value it now holds. Whether it
// was the update.
bool Timer::step() {
  const std::uint64_t counts = (next_step() - base_) / count_cycles();
  const bool update = counts == counts_to_update();
  base_ += counts * count_cycles();
  if (!update) {
    cnt_ = down_ ? cnt_ - static_cast<std::uint32_t>(counts) : cnt_ + static_cast<std::uint32_t>(counts);
  } else {
    if (centre()) {
      cnt_ = down_ ? 0 : arr_shadow_;
      down_ = !down_;
    } else {
      cnt_ = down_ ? registers_[ARR] : 0;
    }
    if (!(registers_[CR1] & UDIS)) update_event(true);
    if (!(registers_[CR1] & ARPE)) arr_shadow_ = registers_[ARR];
    if (registers_[CR1] & OPM) registers_[CR1] &= ~CEN;  // one pulse: the counter stops at the update event
  }
  counter_moved();
  publish(base_);
  return update;
}

// Whole periods that show nothing on the pins pass at once, once the
// shadows are what they will stay: each sets the compare flags and moves
// OCxREF as its matches do.
void Timer::skip_periods(std::uint64_t limit) {
  if (!counting() || any_output() || arr_shadow_ != registers_[ARR] || psc_shadow_ != registers_[PSC] || limit <= base_)
    return;
  for (int c = 0; c < kChannels; ++c)
    if (!is_input(c) && compared_[static_cast<std::size_t>(c)] != registers_[ccr_offset(c)]) return;
  const std::uint64_t period_counts = centre() ? (2 * std::uint64_t{arr_shadow_}) : (std::uint64_t{arr_shadow_} + 1);
  const std::uint64_t period = period_counts * count_cycles();
  const std::uint64_t periods = (limit - base_) / period;
  if (periods == 0) return;
  base_ += periods * period;
  for (int c = 0; c < kChannels; ++c) {
    const std::uint32_t ccr = compared_[static_cast<std::size_t>(c)];
    if (is_input(c) || ccr > arr_shadow_) continue;
    registers_[SR] |= CC1IF << c;
    const std::uint64_t matches = periods * (centre() && ccr != 0 && ccr != arr_shadow_ ? 2 : 1);
    set_bit(ref_, c, ref_at(c, output_mode(c) != OutputMode::Toggle || (matches & 1)));
  }
}

// Works out what has happened since last looked at, each step and each
// filtered input edge at its own cycle.
void Timer::catch_up() {
  const std::uint64_t now = device_.cycles;
  catching_up_ = true;
  look_at_inputs(now);
  for (;;) {
    const std::uint64_t input = next_input(), step_at = next_step();
    if (std::min(input, step_at) > now) break;
    if (step_at <= input) {
      if (step()) skip_periods(std::min(now, next_input()));
      continue;
    }
    advance_to(input);
    for (int n = 0; n < kChannels; ++n)
      if (filter_at_.at(n) == input) filtered_edge(n);
  }
  advance_to(now);
  catching_up_ = false;
}

void Timer::update_line() {
  const std::uint32_t requests = registers_[DIER] & registers_[SR];
  if (cc_irq_ == device_.irq) {
    device_.exceptions.set_line(device_.irq, (requests & (UIF | kCcFlags)) != 0);
  } else {
    device_.exceptions.set_line(device_.irq, (requests & UIF) != 0);
    device_.exceptions.set_line(cc_irq_, (requests & kCcFlags) != 0);
  }
}

// ---- Output channels

bool Timer::any_output() const {
  constexpr std::uint32_t kAnyEnabled = CC1E | CC1E << 4 | CC1E << 8 | CC1E << 12;
  if ((registers_[CCER] & kAnyEnabled) == 0) return false;
  for (int c = 0; c < kChannels; ++c)
    if (outputs(c)) return true;
  return false;
}

// Whether a match sets CCxIF as the counter now goes: centre-aligned, CMS
// picks counting down (01), up (10) or both (11).
bool Timer::flags_match() const {
  switch ((registers_[CR1] & CMS) >> 5) {
    case 1:
      return down_;
    case 2:
      return !down_;
    default:
      return true;
  }
}

// PWM mode 1 is active while the counter is below CCR counting up, and
// while it is not above it counting down; mode 2 the other way round.
bool Timer::pwm_active(int c) const {
  const std::uint32_t ccr = compared_[static_cast<std::size_t>(c)];
  const bool below = down_ ? cnt_ <= ccr : cnt_ < ccr;
  return below == (output_mode(c) == OutputMode::Pwm1);
}

// OCxREF as OCxM makes it where the counter now stands, `match` when it
// meets CCR there: the compare modes move it on a match; the forced modes
// and the PWM modes' comparison hold it whatever the counter does.
bool Timer::ref_at(int c, bool match) const {
  const bool ref = (ref_ >> c) & 1;
  switch (output_mode(c)) {
    case OutputMode::ActiveOnMatch:
      return ref || match;
    case OutputMode::InactiveOnMatch:
      return ref && !match;
    case OutputMode::Toggle:
      return ref != match;
    case OutputMode::ForceInactive:
      return false;
    case OutputMode::ForceActive:
      return true;
    case OutputMode::Pwm1:
    case OutputMode::Pwm2:
      return pwm_active(c);
    default:
      return ref;  // frozen
  }
}

// After a write: what OCxREF is with no match.
void Timer::settle_refs() {
  for (int c = 0; c < kChannels; ++c)
    if (!is_input(c)) set_bit(ref_, c, ref_at(c, false));
}

// The counter has just come to cnt_: the channels whose CCR it meets.
void Timer::counter_moved() {
  for (int c = 0; c < kChannels; ++c) {
    if (is_input(c)) continue;
    const bool match = cnt_ == compared_[static_cast<std::size_t>(c)];
    if (match && flags_match()) registers_[SR] |= CC1IF << c;
    set_bit(ref_, c, ref_at(c, match));
  }
}

// Tells the pins of each OCx that changed at `at`; a channel that stops
// driving its pin leaves it at 0.
void Timer::publish(std::uint64_t at) {
  for (int c = 0; c < kChannels; ++c) {
    const bool drives = outputs(c);
    const bool was = (published_ >> c) & 1;
    if (!drives && !was) continue;
    const bool level = drives && (((ref_ >> c) & 1) != 0) != inverted(c);
    const bool changed = !was || level != (((shown_ >> c) & 1) != 0);
    set_bit(published_, c, drives);
    set_bit(shown_, c, level);
    publishing_at_ = at;
    if (changed) pins_.output(c + 1, level, at);
  }
}

// ---- Input channels

// CCxS: 01 takes the channel's own input, 10 its neighbour's (TI2 for
// channel 1, TI1 for 2, TI4 for 3, TI3 for 4); 11, the trigger input, none here.
int Timer::input_of(int c) const {
  switch (mode_byte(c) & 3) {
    case 1:
      return c;
    case 2:
      return c ^ 1;
    default:
      return -1;
  }
}

bool Timer::input_used(int n) const {
  for (int c = 0; c < kChannels; ++c)
    if (is_input(c) && enabled(c) && input_of(c) == n) return true;
  return false;
}

// The filter of TIn is channel n's ICxF.
std::uint64_t Timer::filter_cycles(int n) const {
  if (!is_input(n)) return 0;
  const Filter& f = kFilters[(mode_byte(n) >> 4) & 0xF];
  const std::uint64_t divider = f.dts ? f.divider * kDtsDivider[(registers_[CR1] & CKD) >> CKD_SHIFT] : f.divider;
  return divider * f.samples * device_.tick_cycles();
}

// Each used input whose pin has changed since the last look: the change came
// when the pin said it could (a driven pin), or at `now` (the firmware's own
// doing), and the filter follows it after its samples unless it goes back first.
void Timer::look_at_inputs(std::uint64_t now) {
  for (int n = 0; n < kChannels; ++n) {
    if (!((used_ >> n) & 1)) continue;
    const bool level = pins_.level(n + 1);
    if (level != (((raw_ >> n) & 1) != 0)) {
      const std::uint64_t at = raw_due_.due(n, now) ? raw_due_.at(n) : now;
      set_bit(raw_, n, level);
      filter_at_.set(n, level != (((filtered_ >> n) & 1) != 0) ? at + filter_cycles(n) : kNeverChanges);
    }
    raw_due_.set(n, pins_.stable_until(n + 1));
  }
}

// Inputs that have just come into use take their pin's level as it stands.
void Timer::take_inputs_afresh() {
  for (int n = 0; n < kChannels; ++n) {
    const bool used = input_used(n);
    if (used && !((used_ >> n) & 1)) {
      const bool level = pins_.level(n + 1);
      set_bit(raw_, n, level);
      set_bit(filtered_, n, level);
      raw_due_.set(n, pins_.stable_until(n + 1));
    }
    if (!used) {
      raw_due_.cancel(n);
      filter_at_.cancel(n);
    }
    set_bit(used_, n, used);
  }
}

// The filter's output has followed TIn: the channels that take it see an edge.
void Timer::filtered_edge(int n) {
  filter_at_.cancel(n);
  filtered_ ^= static_cast<std::uint8_t>(1u << n);
  const bool rising = (filtered_ >> n) & 1;
  for (int c = 0; c < kChannels; ++c) {
    if (!is_input(c) || !enabled(c) || input_of(c) != n || rising == inverted(c)) continue;
    auto& edges = edges_[static_cast<std::size_t>(c)];
    if (++edges < (1u << ((mode_byte(c) >> 2) & 3))) continue;  // ICxPSC: every 1st, 2nd, 4th or 8th edge
    edges = 0;
    capture(c);
  }
}

// CNT into CCR, with CCxIF; CCxOF when the last capture's flag is still set.
void Timer::capture(int c) {
  if (registers_[SR] & (CC1IF << c)) registers_[SR] |= CC1OF << c;
  registers_[SR] |= CC1IF << c;
  registers_[ccr_offset(c)] = cnt_;
}

// An output of this timer's own may be what changed a pin: the look under
// way takes the edge in its turn, at the output's cycle.
void Timer::sample_inputs() {
  if (used_ == 0) return;
  if (catching_up_) {
    look_at_inputs(publishing_at_);
    return;
  }
  catch_up();
  update_line();
}

// ---- Registers

RegisterRead Timer::peek(std::uint32_t offset) {
  if (!registers_.holds(offset)) return std::nullopt;
  catch_up();
  switch (offset) {
    case CR1:
      return registers_[CR1] | (down_ ? DIR : 0);
    case CNT:
      return cnt_;
    default:
      return registers_[offset];  // EGR and DMAR read 0
  }
}

RegisterRead Timer::read(std::uint32_t offset) {
  const auto value = peek(offset);
  // reading a captured CCR clears its channel's CCxIF
  if (offset >= CCR1 && offset <= CCR4 && is_input(static_cast<int>((offset - CCR1) / 4)))
    registers_[SR] &= ~(CC1IF << ((offset - CCR1) / 4));
  update_line();
  return value;
}

bool Timer::write(std::uint32_t offset, std::uint32_t value) {
  if (!registers_.holds(offset)) return false;
  catch_up();
  switch (offset) {
    case CR1: {
      const bool starts = (value & CEN) && !(registers_[CR1] & CEN);
      if (!centre()) down_ = (value & DIR) != 0;  // DIR is read-only while centre-aligned
      registers_.write(CR1, value);
      if (starts) base_ = device_.cycles;
      break;
    }
    case SR:  // rc_w0: a flag written 0 is cleared
      registers_[SR] &= value | ~kSrFlags;
      break;
    case EGR:
      if (value & UG) {
        // counter and prescaler start over; UIF unless URS keeps it to over- and underflows
        cnt_ = down_ && !centre() ? registers_[ARR] : 0;
        base_ = device_.cycles;
        update_event(!(registers_[CR1] & URS));
      }
      for (int c = 0; c < kChannels; ++c) {
        if (!(value & (CC1G << c))) continue;
        if (is_input(c)) {
          capture(c);
        } else {
          registers_[SR] |= CC1IF << c;
        }
      }
      break;
    case CCER:
      for (int c = 0; c < kChannels; ++c)
        if (!((value >> (4 * c)) & CC1E)) edges_[static_cast<std::size_t>(c)] = 0;  // the prescaler starts over
      registers_.write(CCER, value);
      break;
    case CNT:
      cnt_ = value & 0xFFFF;
      break;
    case ARR:
      registers_.write(ARR, value);
      if (!(registers_[CR1] & ARPE)) arr_shadow_ = registers_[ARR];
      break;
    case CCR1:
    case CCR1 + 4:
    case CCR1 + 8:
    case CCR4: {
      const int c = static_cast<int>((offset - CCR1) / 4);
      if (is_input(c)) break;  // the capture register is read-only
      registers_.write(offset, value);
      if (!(mode_byte(c) & OCPE)) compared_[static_cast<std::size_t>(c)] = registers_[offset];
      break;
    }
    default:
      registers_.write(offset, value);
      break;
  }
  take_inputs_afresh();
  settle_refs();
  publish(device_.cycles);
  update_line();
  return true;
}

std::uint64_t Timer::read_stable_until(std::uint32_t offset) const {
  const std::uint64_t inputs = std::min(next_input(), raw_due_.next());
  if (offset == CNT) return counting() ? base_ + count_cycles() : kNeverChanges;
  if (offset == SR || offset == CR1) return std::min(next_step(), inputs);
  if (offset >= CCR1 && offset <= CCR4) return inputs;
  return kNeverChanges;
}

// The steps that show on the pins or raise an interrupt, and the inputs'
// changes.
std::uint64_t Timer::next_event() const {
  std::uint64_t next = kNeverChanges;
  if (any_output() || (registers_[DIER] & kCcFlags)) {
    next = next_step();
  } else if (registers_[DIER] & UIE) {
    next = next_update();
  }
  if (used_ == 0) return next;  // no input watched: no filter and no pin to wait for
  return std::min({next, next_input(), raw_due_.next()});
}

void Timer::raise_due(std::uint64_t) {
  catch_up();
  update_line();
}

void Timer::reset() {
  registers_.reset();
  compared_.fill(0);
  edges_.fill(0);
  psc_shadow_ = registers_[PSC];
  arr_shadow_ = registers_[ARR];
  cnt_ = 0;
  down_ = false;
  base_ = device_.cycles;
  ref_ = 0;
  used_ = raw_ = filtered_ = 0;
  raw_due_.cancel_all();
  filter_at_.cancel_all();
  publish(device_.cycles);
  device_.exceptions.set_line(device_.irq, false);
  device_.exceptions.set_line(cc_irq_, false);
}

}  // namespace vistrel::board
