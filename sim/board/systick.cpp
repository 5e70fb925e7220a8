#include "systick.h"

namespace vistrel::board {

// Advances the counter over the ticks since it was last looked at. From a
// value v > 0 it reaches 0 after v ticks and sets COUNTFLAG; from 0 the next
// tick reloads LOAD, so a full turn is LOAD + 1 ticks. A LOAD of 0 stops the
// counter at 0.
void SysTick::catch_up() {
  const std::uint64_t now = ticks_now();
  if (!(ctrl_ & ENABLE)) {
    value_tick_ = now;
    return;
  }
  std::uint64_t elapsed = now - value_tick_;
  value_tick_ = now;
  if (elapsed == 0) return;
  if (value_ > 0) {
    if (elapsed < value_) {
      value_ -= static_cast<std::uint32_t>(elapsed);
      return;
    }
    countflag_ = true;
    elapsed -= value_;
    value_ = 0;
  }
  if (elapsed == 0 || load_ == 0) return;
  const std::uint64_t turn = std::uint64_t{load_} + 1;
  if (elapsed >= turn) countflag_ = true;
  elapsed %= turn;
  if (elapsed > 0) value_ = load_ - static_cast<std::uint32_t>(elapsed - 1);
}

std::uint32_t SysTick::ctrl() {
  catch_up();
  return ctrl_ | (countflag_ ? COUNTFLAG : 0);
}

std::uint32_t SysTick::val() {
  catch_up();
  return value_;
}

RegisterRead SysTick::read(std::uint32_t offset) {
  switch (offset) {
    case CTRL: {
      const std::uint32_t value = ctrl();
      countflag_ = false;  // a read of CTRL clears COUNTFLAG
      return value;
    }
    case LOAD:
      return load_;
    case VAL:
      return val();
    case CALIB:
      return kCalibration;
    default:
      return std::nullopt;
  }
}

RegisterRead SysTick::peek(std::uint32_t offset) {
  if (offset == CTRL) return ctrl();
  return read(offset);
}

// The tick at which the count next reaches 0: from value_ down, or after a
// reload from 0.
std::uint64_t SysTick::next_zero() const {
  if (!(ctrl_ & ENABLE)) return kNeverChanges;
  if (value_ > 0) return cycle_of_tick(value_tick_ + value_);
  return load_ == 0 ? kNeverChanges : cycle_of_tick(value_tick_ + 1 + load_);
}

std::uint64_t SysTick::read_stable_until(std::uint32_t offset) const {
  if (!(ctrl_ & ENABLE) || offset == LOAD || offset == CALIB) return kNeverChanges;
  if (offset == VAL) return load_ == 0 && value_ == 0 ? kNeverChanges : cycle_of_tick(value_tick_ + 1);
  if (offset != CTRL || countflag_) return kChangesNow;
  return next_zero();
}

std::uint64_t SysTick::next_event() const { return (ctrl_ & TICKINT) != 0 ? next_zero() : kNeverChanges; }

// Looked at no later than each arrival at 0, so one pend covers it.
void SysTick::raise_due(std::uint64_t now) {
  if (!(ctrl_ & TICKINT) || next_zero() > now) return;
  catch_up();
  exceptions_.set_pending(exception::kSysTick);
}

void SysTick::reset() {
  ctrl_ = 0;
  countflag_ = false;
  load_ = value_ = 0;
  value_tick_ = ticks_now();
}

bool SysTick::write(std::uint32_t offset, std::uint32_t value) {
  catch_up();
  switch (offset) {
    case CTRL:
      ctrl_ = value & (ENABLE | TICKINT | CLKSOURCE);
      value_tick_ = ticks_now();  // the tick base may have changed with CLKSOURCE
      return true;
    case LOAD:
      load_ = value & kReloadMask;
      return true;
    case CALIB:
      return true;  // read only
    case VAL:
      // any write clears the counter and COUNTFLAG
      value_ = 0;
      countflag_ = false;
      return true;
    default:
      return false;
  }
}

}  // namespace vistrel::board
