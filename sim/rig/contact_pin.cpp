#include "contact_pin.h"

#include <algorithm>

namespace vistrel::rig {

namespace {

// Where in the bounce time the contact falls back (odd) and takes the new
// state again (even), after taking it first at 0.
constexpr double kBounceAt[] = {0.10, 0.25, 0.45, 0.70};

template <typename Edges>
auto last_at(const Edges& edges, board::Picoseconds now) {
  return std::prev(std::upper_bound(edges.begin(), edges.end(), now,
                                    [](board::Picoseconds t, const auto& edge) { return t < edge.time; }));
}

}  // namespace

ContactPin::ContactPin(const ContactWiring& wiring, bool closed)
    : wiring_(wiring), edges_{{0, closed}}, set_states_{{0, closed}} {}

void ContactPin::set(board::Picoseconds from, bool closed) {
  const auto drop_from = [from](std::vector<Edge>& edges) {
    while (edges.size() > 1 && edges.back().time >= from) edges.pop_back();
  };
  drop_from(edges_);
  drop_from(set_states_);
  if (from == 0) {  // the state at power-on
    edges_.clear();
    set_states_.clear();
  }
  set_states_.push_back({from, closed});
  edges_.push_back({from, closed});
  if (wiring_.bounce == 0) return;
  for (std::size_t i = 0; i < std::size(kBounceAt); ++i) {
    const auto at = from + static_cast<board::Picoseconds>(static_cast<double>(wiring_.bounce) * kBounceAt[i]);
    edges_.push_back({at, i % 2 == 0 ? !closed : closed});
  }
}

const ContactPin::Edge& ContactPin::edge_at(board::Picoseconds now) const { return *last_at(edges_, now); }

bool ContactPin::closed(board::Picoseconds now) const { return edge_at(now).closed; }

bool ContactPin::closed_ignoring_bounce(board::Picoseconds now) const { return last_at(set_states_, now)->closed; }

bool ContactPin::level(board::Picoseconds now) { return pin_level(closed(now)).value_or(false); }

bool ContactPin::drives(board::Picoseconds now) { return pin_level(closed(now)).has_value(); }

std::optional<board::Picoseconds> ContactPin::next_change(board::Picoseconds now) {
  const std::optional<bool> current = pin_level(closed(now));
  for (auto edge = last_at(edges_, now) + 1; edge != edges_.end(); ++edge)
    if (pin_level(edge->closed) != current) return edge->time;
  return std::nullopt;
}

}  // namespace vistrel::rig
