#include "pin_history.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "link/vcd_writer.h"

namespace vistrel::web {

void PinHistory::change(const std::string& name, board::Picoseconds time, bool level) {
  auto wire = std::find_if(wires_.begin(), wires_.end(), [&](const Wire& w) { return w.name == name; });
  if (wire == wires_.end()) wire = wires_.insert(wires_.end(), Wire{name, false, {}});
  const bool last = wire->changes.empty() ? wire->first_level : wire->changes.back().level;
  if (last == level) return;
  wire->changes.push_back({time, level});
  if (wire->changes.size() > kChangesKept) {
    wire->first_level = wire->changes.front().level;
    wire->changes.pop_front();
  }
}

nlohmann::json PinHistory::json(board::Picoseconds now) const {
  nlohmann::json wires = nlohmann::json::array();
  for (const Wire& wire : wires_) {
    nlohmann::json changes = nlohmann::json::array();
    for (const Change& change : wire.changes) changes.push_back({board::to_micros(change.time), change.level ? 1 : 0});
    wires.push_back({{"name", wire.name}, {"from", wire.first_level ? 1 : 0}, {"changes", std::move(changes)}});
  }
  return nlohmann::json{{"now_us", board::to_micros(now)}, {"kept", kChangesKept}, {"wires", std::move(wires)}};
}

void PinHistory::write_vcd(std::ostream& out, board::Picoseconds now) const {
  // the link's lines are the writer's own three; every other pin a further wire
  const std::pair<const char*, link::Line> lines[] = {{link::kVcdClockName, link::Line::Clock},
                                                      {link::kVcdDataName, link::Line::Data},
                                                      {link::kVcdBusyName, link::Line::Busy}};
  const auto line_of = [&](const std::string& name) -> std::optional<link::Line> {
    for (const auto& [line_name, line] : lines)
      if (name == line_name) return line;
    return std::nullopt;
  };
  bool initial[3] = {false, false, false};
  std::vector<link::VcdWriter::Wire> named;
  struct Timed {
    board::Picoseconds time;
    const Wire* wire;
    std::size_t index;  // among the further wires
    bool level;
  };
  std::vector<Timed> changes;
  for (const Wire& wire : wires_) {
    const auto line = line_of(wire.name);
    if (line) {
      initial[static_cast<int>(*line)] = wire.first_level;
    } else if (named.size() < link::VcdWriter::kMaxWires) {
      named.push_back({wire.name, wire.first_level});
    } else {
      continue;
    }
    for (const Change& change : wire.changes) changes.push_back({change.time, &wire, named.size() - 1, change.level});
  }
  std::stable_sort(changes.begin(), changes.end(), [](const Timed& a, const Timed& b) { return a.time < b.time; });
  link::VcdWriter vcd(out, initial[0], initial[1], initial[2], named);
  for (const Timed& change : changes) {
    if (const auto line = line_of(change.wire->name)) {
      vcd.line_changed({change.time, *line, change.level});
    } else {
      vcd.wire_changed(change.index, change.time, change.level);
    }
  }
  vcd.finish(now);
}

}  // namespace vistrel::web
