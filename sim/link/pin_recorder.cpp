/*
 * Collects level changes in memory during a run and sorts them into one dump at the end. Board
 * events for ordinary pins, levels driven from outside and the link's own line events all land in
 * changes_, told apart by the sign of the wire number. Pins of the link are skipped as board
 * events, since they arrive through line_changed instead.
 */
#include "pin_recorder.h"

#include <algorithm>

#include "link_tap.h"
#include "vcd_writer.h"

namespace vistrel::link {

bool PinRecorder::on_link(const board::Pin& pin) const {
  const Pin as_link{pin.port, pin.number};
  return as_link == pins_.clock || as_link == pins_.data || as_link == pins_.busy;
}

PinRecorder::PinRecorder(board::Board& board, const LinkPins& pins, bool clock, bool data, bool busy)
    : board_(board), pins_(pins), clock_(clock), data_(data), busy_(busy) {
  board_.add_pin_listener(this);
}

PinRecorder::~PinRecorder() { board_.remove_pin_listener(this); }

int PinRecorder::wire(board::Pin pin, const std::string& name) {
  // A new pin gets the next free index, and a known pin keeps its index and its first name.
  const auto [at, added] = wires_.try_emplace({pin.port, pin.number}, static_cast<int>(names_.size()));
  if (added) {
    names_.push_back(name);
    driven_.push_back(false);
  }
  return at->second;
}

void PinRecorder::pin_changed(const board::PinEvent& event) {
  const board::Pin pin{event.port, event.pin};
  if (on_link(pin)) return;
  const int index = wire(pin, std::string("P") + event.port + std::to_string(event.pin));
  if (!driven_[static_cast<std::size_t>(index)]) changes_.push_back({event.time, index, event.level});
}

void PinRecorder::driven(board::Pin pin, const std::string& name, Picoseconds time, bool level) {
  const int index = wire(pin, name);
  driven_[static_cast<std::size_t>(index)] = true;
  changes_.push_back({time, index, level});
}

void PinRecorder::line_changed(const LineEvent& event) {
  // Clock, Data and Busy become -1, -2 and -3, clear of the pin indexes from 0 up; write reverses
  // this with the same formula.
  changes_.push_back({event.time, -1 - static_cast<int>(event.line), event.level});
}

void PinRecorder::write(std::ostream& out, Picoseconds now) const {
  // pins in port and number order, whatever order they first changed in
  std::vector<std::size_t> order;  // wire index by position in the file
  for (const auto& [pin, index] : wires_) order.push_back(static_cast<std::size_t>(index));
  std::vector<std::size_t> position(order.size());
  std::vector<VcdWriter::Wire> wires;
  for (std::size_t i = 0; i < order.size(); ++i) {
    // The inverse of order: if PB3 was seen first and PA1 second, order is {1, 0}, and wire 0 goes
    // to position 1.
    position[order[i]] = i;
    wires.push_back({names_[order[i]], false});
  }
  std::vector<Change> changes = changes_;
  // Stability matters, because changes at the same time must keep the order they were recorded in
  // for the last level to win.
  std::stable_sort(changes.begin(), changes.end(), [](const Change& a, const Change& b) { return a.time < b.time; });
  // a change at time 0 sets the level the file starts with
  std::vector<Change> later;
  for (const Change& change : changes) {
    if (change.time > now) break;
    if (change.time == 0 && change.wire >= 0)
      wires[position[static_cast<std::size_t>(change.wire)]].level = change.level;
    else
      later.push_back(change);
  }
  VcdWriter vcd(out, clock_, data_, busy_, wires);
  for (const Change& change : later) {
    if (change.wire < 0)
      vcd.line_changed({change.time, static_cast<Line>(-1 - change.wire), change.level});
    else
      vcd.wire_changed(position[static_cast<std::size_t>(change.wire)], change.time, change.level);
  }
  vcd.finish(now);
}

}  // namespace vistrel::link
