#include "systick.h"

namespace vistrel::board {

namespace {
constexpr Register kRegisters[] = {
    // CTRL[16]: COUNTFLAG (read-only, cleared by a read), CTRL[2]: CLKSOURCE, CTRL[1]: TICKINT, CTRL[0]: ENABLE
    {SysTick::CTRL, "CTRL", 0, SysTick::ENABLE | SysTick::TICKINT | SysTick::CLKSOURCE},
    {SysTick::LOAD, "LOAD", 0, SysTick::kReloadMask},  // LOAD[23:0]: RELOAD
    {SysTick::VAL, "VAL", 0},                          // VAL[23:0]: CURRENT; any write clears it
    {SysTick::CALIB, "CALIB", SysTick::kCalibration},  // CALIB[31]: NOREF, CALIB[30]: SKEW, CALIB[23:0]: TENMS
};
}  // namespace

SysTick::SysTick(const std::uint64_t& cycles, Exceptions& exceptions)
    : cycles_(cycles), exceptions_(exceptions), registers_(kRegisters) {}

// Advances the counter over the ticks since it was last looked at. From a
// value v > 0 it reaches 0 after v ticks and sets COUNTFLAG; from 0 the next
// tick reloads LOAD, so a full turn is LOAD + 1 ticks. A LOAD of 0 stops the
// counter at 0. An arrival at 0 with TICKINT set pends the exception
// whoever looks first: a read of CTRL or VAL in the same instruction as the
// arrival comes before the board's look at its cycle, and moves the next
// arrival on.
void SysTick::catch_up() {
  const std::uint64_t now = ticks_now();
  if (counting() && count(now - value_tick_) && (registers_[CTRL] & TICKINT))
    exceptions_.set_pending(exception::kSysTick);
  value_tick_ = now;
  schedule();
}

bool SysTick::count(std::uint64_t elapsed) {
  if (elapsed == 0) return false;
  bool reached_zero = false;
  if (value_ > 0) {
    if (elapsed < value_) {
      value_ -= static_cast<std::uint32_t>(elapsed);
      return false;
    }
    reached_zero = true;
    elapsed -= value_;
    value_ = 0;
  }
  const std::uint32_t load = registers_[LOAD];
  if (elapsed > 0 && load != 0) {
    const std::uint64_t turn = std::uint64_t{load} + 1;
    if (elapsed >= turn) reached_zero = true;
    elapsed %= turn;
    if (elapsed > 0) value_ = load - static_cast<std::uint32_t>(elapsed - 1);
  }
  if (reached_zero) countflag_ = true;
  return reached_zero;
}

std::uint32_t SysTick::ctrl() {
  catch_up();
  return registers_[CTRL] | (countflag_ ? COUNTFLAG : 0);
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
    case VAL:
      return val();
    default:
      return registers_.holds(offset) ? RegisterRead{registers_[offset]} : std::nullopt;
  }
}

RegisterRead SysTick::peek(std::uint32_t offset) {
  if (offset == CTRL) return ctrl();
  return read(offset);
}

// The tick at which the count next reaches 0: from value_ down, or after a
// reload from 0.
std::uint64_t SysTick::next_zero() const {
  if (!counting()) return kNeverChanges;
  if (value_ > 0) return cycle_of_tick(value_tick_ + value_);
  const std::uint32_t load = registers_[LOAD];
  return load == 0 ? kNeverChanges : cycle_of_tick(value_tick_ + 1 + load);
}

std::uint64_t SysTick::read_stable_until(std::uint32_t offset) const {
  if (!counting() || offset == LOAD || offset == CALIB) return kNeverChanges;
  if (offset == VAL) return registers_[LOAD] == 0 && value_ == 0 ? kNeverChanges : cycle_of_tick(value_tick_ + 1);
  if (offset != CTRL || countflag_) return kChangesNow;
  return events_.at(Event::Zero);
}

std::uint64_t SysTick::next_event() const {
  return (registers_[CTRL] & TICKINT) != 0 ? events_.at(Event::Zero) : kNeverChanges;
}

// Looked at no later than each arrival at 0, so one pend covers it.
void SysTick::raise_due(std::uint64_t now) {
  if ((registers_[CTRL] & TICKINT) && events_.due(Event::Zero, now)) catch_up();
}

void SysTick::reset() {
  registers_.reset();
  countflag_ = false;
  value_ = 0;
  value_tick_ = ticks_now();
  schedule();
}

bool SysTick::write(std::uint32_t offset, std::uint32_t value) {
  if (!registers_.holds(offset)) return false;
  catch_up();
  switch (offset) {
    case CTRL:
      registers_.write(CTRL, value);
      value_tick_ = ticks_now();  // the tick base may have changed with CLKSOURCE
      break;
    case VAL:
      // any write clears the counter and COUNTFLAG
      value_ = 0;
      countflag_ = false;
      break;
    default:
      registers_.write(offset, value);  // CALIB is read-only
      break;
  }
  schedule();
  return true;
}

}  // namespace vistrel::board
