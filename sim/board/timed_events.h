// The cycles at which a model's state next changes by itself: one slot for
// each kind of event it waits for (a conversion ending, a frame arriving on
// a line), named by an enum whose last enumerator is Count. The earliest is
// the model's answer to InterruptSource::next_event (or a part of it), and
// raise_due takes the events due by then, each at its own cycle, in time
// order.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "board/peripheral.h"

namespace vistrel::board {

template <typename Event, std::size_t Count = static_cast<std::size_t>(Event::Count)>
class TimedEvents {
 public:
  // An event whose time has come, and that time.
  struct Due {
    Event event;
    std::uint64_t at;
  };

  constexpr TimedEvents() { at_.fill(kNeverChanges); }

  constexpr void set(Event event, std::uint64_t cycle) { at_[index(event)] = cycle; }
  constexpr void cancel(Event event) { at_[index(event)] = kNeverChanges; }
  constexpr void cancel_all() { at_.fill(kNeverChanges); }

  // The cycle `event` comes at; kNeverChanges while it is not pending.
  constexpr std::uint64_t at(Event event) const { return at_[index(event)]; }
  constexpr bool pending(Event event) const { return at(event) != kNeverChanges; }
  constexpr bool due(Event event, std::uint64_t now) const { return at(event) <= now; }
  // The earliest pending event's cycle; kNeverChanges when none is.
  constexpr std::uint64_t next() const { return *std::min_element(at_.begin(), at_.end()); }

  // Whether `event` is due by `now`; a due event is no longer pending.
  constexpr bool take(Event event, std::uint64_t now) {
    if (!due(event, now)) return false;
    cancel(event);
    return true;
  }
  // The earliest event due by `now`, no longer pending, or none. What it does
  // may set events again, so a model takes them one at a time:
  // `while (const auto due = events_.take_due(now)) ...`.
  constexpr std::optional<Due> take_due(std::uint64_t now) {
    const auto earliest = std::min_element(at_.begin(), at_.end());
    if (*earliest > now) return std::nullopt;
    const Due due{static_cast<Event>(earliest - at_.begin()), *earliest};
    *earliest = kNeverChanges;
    return due;
  }

 private:
  static constexpr std::size_t index(Event event) { return static_cast<std::size_t>(event); }

  std::array<std::uint64_t, Count> at_{};
};

}  // namespace vistrel::board
