#include "dwt.h"

namespace vistrel::board {

namespace {

// PID4, PID5 .. PID7, PID0 .. PID3, CID0 .. CID3 from 0xFD0: the core's DWT
constexpr std::array<std::uint32_t, 12> kIdentification = {0x04, 0x00, 0x00, 0x00, 0x02, 0xB0,
                                                           0x1B, 0x00, 0x0D, 0xE0, 0x05, 0xB1};

}  // namespace

std::uint32_t Dwt::cycle_count() const {
  return was_counting_ ? count_ + static_cast<std::uint32_t>(cycles_ - count_cycle_) : count_;
}

// From the count as last looked at, with the enables as they were then, to
// the count now with the enables as they are now.
void Dwt::catch_up() {
  count_ = cycle_count();
  count_cycle_ = cycles_;
  was_counting_ = counting();
}

RegisterRead Dwt::read(std::uint32_t offset) {
  if (offset == CTRL) return kCtrlReset | ctrl_ | (has_cycle_counter_ ? 0 : NOCYCCNT);
  if (offset == CYCCNT) return cycle_count();
  if (offset >= CPICNT && offset <= FOLDCNT && offset % 4 == 0) return events_[(offset - CPICNT) / 4];
  if (offset >= COMP0 && offset < COMP0 + 0x10 * kComparators) {
    const Comparator& c = comparators_[(offset - COMP0) / 0x10];
    switch (offset % 0x10) {
      case 0x0:
        return c.comp;
      case 0x4:
        return c.mask;
      case 0x8:
        return c.function;  // FUNCTION[24]: MATCHED stays 0: nothing matches
      default:
        return std::nullopt;
    }
  }
  if (offset >= PID4 && offset % 4 == 0 && (offset - PID4) / 4 < kIdentification.size())
    return kIdentification[(offset - PID4) / 4];
  return std::nullopt;
}

bool Dwt::write(std::uint32_t offset, std::uint32_t value) {
  catch_up();
  if (offset == CTRL) {
    ctrl_ = value & kCtrlBits;
    catch_up();  // counts from here on if it is now enabled
    return true;
  }
  if (offset == CYCCNT) {
    if (has_cycle_counter_) count_ = value;
    return true;
  }
  if (offset >= CPICNT && offset <= FOLDCNT && offset % 4 == 0) {
    events_[(offset - CPICNT) / 4] = static_cast<std::uint8_t>(value);
    return true;
  }
  if (offset >= COMP0 && offset < COMP0 + 0x10 * kComparators) {
    Comparator& c = comparators_[(offset - COMP0) / 0x10];
    switch (offset % 0x10) {
      case 0x0:
        c.comp = value;
        return true;
      case 0x4:
        c.mask = value & kMaskBits;
        return true;
      case 0x8:
        if (value & kFunctionMatch) return false;  // a watchpoint or trace match is not modelled
        c.function = value & kFunctionBits;
        return true;
      default:
        return false;
    }
  }
  return false;
}

std::uint64_t Dwt::read_stable_until(std::uint32_t offset) const {
  if (offset == CYCCNT) return counting() ? cycles_ + 1 : kNeverChanges;
  return kNeverChanges;
}

}  // namespace vistrel::board
