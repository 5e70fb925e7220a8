#include "board_parts.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "board/pin_name.h"

namespace vistrel::rig {

namespace {

constexpr double kVdda = 3.3;       // a potentiometer between the rails
constexpr double kMostVolts = 5.0;  // an analog source, as --adc takes it

std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

}  // namespace

const char* kind_name(PinPart::Kind kind) {
  switch (kind) {
    case PinPart::Kind::Button:
      return "button";
    case PinPart::Kind::Switch:
      return "switch";
    case PinPart::Kind::Led:
      return "led";
    case PinPart::Kind::Potentiometer:
      return "potentiometer";
    case PinPart::Kind::Analog:
      return "analog";
  }
  return "?";
}

// An LED's pin as the chip drives it, every change kept.
struct BoardParts::LedWatch : board::PinListener {
  board::Pin pin;
  std::vector<std::pair<board::Picoseconds, bool>> changes;
  explicit LedWatch(board::Pin p) : pin(p) {}
  void pin_changed(const board::PinEvent& event) override {
    if (event.port == pin.port && event.pin == pin.number) changes.emplace_back(event.time, event.level);
  }
  // none: the chip has never driven it
  std::optional<bool> at(board::Picoseconds now) const {
    const auto after = std::upper_bound(changes.begin(), changes.end(), now,
                                        [](board::Picoseconds t, const auto& change) { return t < change.first; });
    if (after == changes.begin()) return std::nullopt;
    return std::prev(after)->second;
  }
};

struct BoardParts::Wired {
  const PinPart& part;
  std::unique_ptr<ContactPin> contact;
  std::unique_ptr<AnalogSchedule> analog;
  std::unique_ptr<LedWatch> led;
};

BoardParts::BoardParts(board::Board& board, const std::vector<PinPart>& pins,
                       std::vector<std::pair<std::string, Part*>> bus_parts)
    : board_(board), parts_(pins), bus_parts_(std::move(bus_parts)) {
  for (const PinPart& part : parts_) {
    auto wired = std::make_unique<Wired>(Wired{part, nullptr, nullptr, nullptr});
    switch (part.kind) {
      case PinPart::Kind::Button:
      case PinPart::Kind::Switch:
        wired->contact = std::make_unique<ContactPin>(part.contact, part.kind == PinPart::Kind::Switch && part.on);
        board_.drive_pin(part.pin.port, part.pin.number, wired->contact.get());
        break;
      case PinPart::Kind::Potentiometer:
      case PinPart::Kind::Analog:
        wired->analog = std::make_unique<AnalogSchedule>(part.volts);
        board_.drive_analog(part.pin.port, part.pin.number, wired->analog.get());
        break;
      case PinPart::Kind::Led:
        wired->led = std::make_unique<LedWatch>(part.pin);
        board_.add_pin_listener(wired->led.get());
        break;
    }
    wired_.push_back(std::move(wired));
  }
}

BoardParts::~BoardParts() {
  for (const auto& wired : wired_)
    if (wired->led) board_.remove_pin_listener(wired->led.get());
}

const BoardParts::Wired* BoardParts::find(const std::string& id) const {
  for (const auto& wired : wired_)
    if (wired->part.id == id) return wired.get();
  return nullptr;
}

// The past is not the caller's to change: a cycle already run is now.
board::Picoseconds BoardParts::time_at(std::uint64_t cycle) const {
  return board_.time_at(std::max(cycle, board_.cycles()));
}

std::optional<std::string> refused_control(const PartFacts& part, const std::string& control, double value) {
  const std::string is = "part " + part.id + " is " + a_part_kind(part.kind);
  if (part.control.empty())
    return is + (part.kind == "led" ? ": it has a level to read, no control to set" : ": it has no control to set");
  if (control != part.control) return is + ": its control is " + part.control + ", not '" + control + "'";
  if (part.levels && value != 0 && value != 1) return control + " of " + part.id + " is 0 or 1, not " + number(value);
  if (!(value >= part.least && value <= part.most))
    return control + " of " + part.id + " is from " + number(part.least) + " to " + number(part.most) + ", not " +
           number(value);
  return std::nullopt;
}

std::optional<std::string> BoardParts::set_control(const std::string& id, const std::string& control, double value,
                                                   std::uint64_t at) {
  const std::vector<PartFacts> all = facts();
  const auto part = std::find_if(all.begin(), all.end(), [&id](const PartFacts& p) { return p.id == id; });
  if (part == all.end()) {
    std::string ids;
    for (const PartFacts& known : all) ids += (ids.empty() ? "" : ", ") + known.id;
    return "no part '" + id + "' (parts: " + (ids.empty() ? "none" : ids) + ")";
  }
  if (auto refused = refused_control(*part, control, value)) return refused;
  if (const Wired* wired = find(id)) {
    if (wired->contact) {
      wired->contact->set(time_at(at), value == 1);
      board_.outside_changed();
    }
    if (wired->analog) wired->analog->set(time_at(at), value);
    return std::nullopt;
  }
  for (const auto& [bus_id, bus_part] : bus_parts_)
    if (bus_id == id) bus_part->set_control(value, time_at(at));
  return std::nullopt;
}

std::optional<int> BoardParts::level(const std::string& id, std::uint64_t at) const {
  const Wired* wired = find(id);
  if (!wired) return std::nullopt;
  const board::Picoseconds time = board_.time_at(std::min(at, board_.cycles()));
  if (wired->contact) return wired->contact->closed_ignoring_bounce(time) ? 1 : 0;
  if (wired->led) {
    const std::optional<bool> driven = wired->led->at(time);
    return driven && *driven == wired->part.contact.active_high ? 1 : 0;
  }
  return std::nullopt;
}

std::optional<std::uint64_t> BoardParts::press_cycles(const std::string& id) const {
  const Wired* wired = find(id);
  if (!wired || wired->part.kind != PinPart::Kind::Button) return std::nullopt;
  const board::Picoseconds now = board_.now();
  return board_.cycles_at(now + wired->part.contact.bounce + wired->part.hold) - board_.cycles();
}

double BoardParts::volts(const std::string& id, std::uint64_t at) const {
  const Wired* wired = find(id);
  return wired && wired->analog ? wired->analog->volts(board_.time_at(at)) : 0.0;
}

void BoardParts::record(link::PinRecorder& recorder, board::Picoseconds now) const {
  for (const auto& wired : wired_) {
    if (!wired->contact) continue;
    // a pin let go shows 0 in the recording, as an input nothing holds reads
    for (const ContactPin::Edge& edge : wired->contact->edges())
      if (edge.time <= now)
        recorder.driven(wired->part.pin, board::pin_name(wired->part.pin), edge.time,
                        wired->contact->pin_level(edge.closed).value_or(false));
  }
}

std::vector<PartFacts> BoardParts::facts() const {
  std::vector<PartFacts> facts;
  for (const PinPart& part : parts_) {
    PartFacts known;
    known.id = part.id;
    known.kind = kind_name(part.kind);
    switch (part.kind) {
      case PinPart::Kind::Button:
      case PinPart::Kind::Switch:
        known.control = part.kind == PinPart::Kind::Button ? "pressed" : "on";
        known.most = 1;
        known.levels = true;
        break;
      case PinPart::Kind::Potentiometer:
      case PinPart::Kind::Analog:
        known.control = "volts";
        known.most = part.kind == PinPart::Kind::Potentiometer ? kVdda : kMostVolts;
        break;
      case PinPart::Kind::Led:
        break;
    }
    facts.push_back(known);
  }
  for (const auto& [id, part] : bus_parts_) {
    const auto [least, most] = part->control_range();
    facts.push_back({id, part->kind(), part->control(), least, most, false});
  }
  return facts;
}

}  // namespace vistrel::rig
