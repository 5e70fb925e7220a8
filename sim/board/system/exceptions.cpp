#include "exceptions.h"

#include <algorithm>

namespace vistrel::board {

namespace {

using namespace exception;

bool configurable_fault(int number) { return number >= kMemManage && number <= kUsageFault; }

}  // namespace

void Exceptions::reset() { *this = Exceptions(); }

// System exceptions other than the three configurable faults cannot be
// disabled: SysTick's enable is TICKINT, at the timer.
bool Exceptions::enabled(int number) const {
  if (number >= kFirstExternal || configurable_fault(number)) return enabled_[static_cast<std::size_t>(number)];
  return true;
}

void Exceptions::set_enabled(int number, bool on) { enabled_[static_cast<std::size_t>(number)] = on; }

void Exceptions::set_pending(int number) { pending_[static_cast<std::size_t>(number)] = true; }

// A line still high keeps its interrupt pending.
void Exceptions::clear_pending(int number) {
  if (number >= kFirstExternal && lines_[static_cast<std::size_t>(number - kFirstExternal)]) return;
  pending_[static_cast<std::size_t>(number)] = false;
}

void Exceptions::set_active(int number, bool on) {
  active_[static_cast<std::size_t>(number)] = on;
  // a level request the handler did not clear pends its interrupt again
  if (!on && number >= kFirstExternal && lines_[static_cast<std::size_t>(number - kFirstExternal)]) set_pending(number);
}

void Exceptions::acknowledge(int number) {
  active_[static_cast<std::size_t>(number)] = true;
  pending_[static_cast<std::size_t>(number)] = false;
}

void Exceptions::set_priority_field(int number, std::uint8_t value) {
  if (number <= kHardFault) return;  // fixed priorities
  priority_[static_cast<std::size_t>(number)] = value & kImplementedBits;
}

void Exceptions::set_line(int irq, bool level) {
  lines_[static_cast<std::size_t>(irq)] = level;
  if (level && !active(kFirstExternal + irq)) set_pending(kFirstExternal + irq);
}

int Exceptions::priority(int number) const {
  switch (number) {
    case kReset:
      return -3;
    case kNmi:
      return -2;
    case kHardFault:
      return -1;
    default:
      return priority_[static_cast<std::size_t>(number)];
  }
}

// PRIGROUP n splits a priority field into the group, bits [7:n+1], and the
// subpriority, bits [n:0].
int Exceptions::group_of(int priority) const {
  if (priority < 0) return priority;
  return priority & ~((2 << prigroup_) - 1);
}

int Exceptions::group_priority(int number) const { return group_of(priority(number)); }

// The highest priority among the active exceptions and the masks: PRIMASK
// raises it to 0, FAULTMASK to -1, a non-zero BASEPRI to its group.
int Exceptions::execution_priority(const PriorityMasks& masks) const {
  int level = kThreadPriority;
  for (int number = 1; number < kCount; ++number)
    if (active_[static_cast<std::size_t>(number)]) level = std::min(level, group_priority(number));
  if (masks.basepri != 0) level = std::min(level, group_of(masks.basepri & kImplementedBits));
  if (masks.primask) level = std::min(level, 0);
  if (masks.faultmask) level = std::min(level, -1);
  return level;
}

// Lowest priority value first; within it the lowest exception number.
std::optional<int> Exceptions::next_pending() const {
  std::optional<int> best;
  for (int number = 1; number < kCount; ++number) {
    if (!pending_[static_cast<std::size_t>(number)] || !enabled(number)) continue;
    if (!best || priority(number) < priority(*best)) best = number;
  }
  return best;
}

std::optional<int> Exceptions::preempting(const PriorityMasks& masks) const {
  const auto next = next_pending();
  if (!next || group_priority(*next) >= execution_priority(masks)) return std::nullopt;
  return next;
}

}  // namespace vistrel::board
