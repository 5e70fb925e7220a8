// A push button's or a switch's contact on an input pin: closed, it holds the
// pin at its active level; open, at the level of its pull resistor, or it
// lets the pin go when it has none. A contact that closes or opens bounces
// for its bounce time in a fixed pattern, the same on every run: it takes the
// new state, falls back at a tenth of the time, takes it again at a quarter,
// falls back at 45 % and settles at 70 %. Changes may be set while the run
// goes on; each is an edge the board's fast-forward stops at.
#pragma once

#include <optional>
#include <vector>

#include "board/board.h"

namespace vistrel::rig {

struct ContactWiring {
  bool active_high = false;  // the level the closed contact holds
  std::optional<bool> pull;  // the level while open; none: let go
  board::Picoseconds bounce = 0;
};

class ContactPin : public board::PinDriver {
 public:
  ContactPin(const ContactWiring& wiring, bool closed);

  // Closes or opens the contact at `from`, in place of whatever was set for
  // then or later.
  void set(board::Picoseconds from, bool closed);
  // Whether the contact is closed at `now`, bounce and all.
  bool closed(board::Picoseconds now) const;
  // Whether the state last set at or before `now` is closed: a button held
  // down is pressed though its contact bounces.
  bool closed_ignoring_bounce(board::Picoseconds now) const;

  bool level(board::Picoseconds now) override;
  bool drives(board::Picoseconds now) override;
  std::optional<board::Picoseconds> next_change(board::Picoseconds now) override;

  struct Edge {
    board::Picoseconds time;
    bool closed;
  };
  // Every edge of the contact, bounces included, in time order.
  const std::vector<Edge>& edges() const { return edges_; }
  // The pin's level while the contact is `closed`; none: let go.
  std::optional<bool> pin_level(bool closed) const { return closed ? wiring_.active_high : wiring_.pull; }

 private:
  const Edge& edge_at(board::Picoseconds now) const;

  const ContactWiring wiring_;
  std::vector<Edge> edges_;
  std::vector<Edge> set_states_;  // the states set, without the bounce
};

}  // namespace vistrel::rig
