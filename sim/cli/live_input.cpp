#include "live_input.h"

#include <algorithm>
#include <cstdio>

namespace vistrel::cli {

namespace {

constexpr char kTab = '\t';

// An LED's mark in its colour, bright when lit, dim when not.
std::string mark(const std::string& colour, bool lit) {
  static const std::pair<const char*, const char*> kColours[] = {
      {"red", "31"}, {"green", "32"}, {"yellow", "33"}, {"blue", "34"}, {"white", "37"}, {"orange", "38;5;208"}};
  const char* code = "31";
  for (const auto& [name, sgr] : kColours)
    if (colour == name) code = sgr;
  return std::string("\x1b[") + (lit ? "1;" : "2;") + code + "m" + (lit ? "\u25CF" : "\u25CB") + "\x1b[0m";
}

}  // namespace

std::optional<std::uint8_t> LiveInput::Typed::next_byte() {
  if (bytes.empty()) return std::nullopt;
  const std::uint8_t byte = bytes.front();
  bytes.pop_front();
  return byte;
}

LiveInput::LiveInput(rig::BoardParts& parts, std::optional<SerialTerminal> terminal)
    : parts_(parts), terminal_(std::move(terminal)) {
  std::string taken;
  for (const rig::PinPart& part : parts.pin_parts())
    if (part.kind == rig::PinPart::Kind::Button && part.key) taken += part.key;
  char next = '1';
  for (const rig::PinPart& part : parts.pin_parts()) {
    if (part.kind == rig::PinPart::Kind::Potentiometer) knobs_.push_back(&part);
    if (part.kind != rig::PinPart::Kind::Button) continue;
    char key = part.key;
    while (!key && next <= '9') {
      if (taken.find(next) == std::string::npos) key = next;
      ++next;
    }
    if (key) buttons_.push_back({key, part.id});  // past nine, a button needs a key of its own
  }
}

void LiveInput::typed(std::string_view keys, std::uint64_t now) {
  for (const char key : keys) {
    const auto button = std::find_if(buttons_.begin(), buttons_.end(), [key](const Button& b) { return b.key == key; });
    if (button != buttons_.end()) {
      parts_.set_control(button->id, "pressed", 1, now);
      parts_.set_control(button->id, "pressed", 0, now + *parts_.press_cycles(button->id));
    } else if (!knobs_.empty() && (key == '+' || key == '-')) {
      const rig::PinPart& knob = *knobs_[knob_];
      const double volts = parts_.volts(knob.id, now) + (key == '+' ? knob.step : -knob.step);
      parts_.set_control(knob.id, "volts", std::clamp(volts, 0.0, 3.3), now);
    } else if (!knobs_.empty() && key == kTab) {
      knob_ = (knob_ + 1) % knobs_.size();
    } else if (terminal_) {
      to_terminal_.bytes.push_back(static_cast<std::uint8_t>(key));
    }
  }
}

std::string LiveInput::status(std::uint64_t now) const {
  std::string line;
  for (const rig::PinPart& part : parts_.pin_parts())
    if (part.kind == rig::PinPart::Kind::Led)
      line += mark(part.colour, parts_.level(part.id, now) == 1) + " " + part.id + "  ";
  for (const Button& button : buttons_) line += std::string(1, button.key) + ": " + button.id + "  ";
  if (!knobs_.empty()) {
    char volts[64];
    std::snprintf(volts, sizeof volts, "+/-: %s %.2f V  ", knobs_[knob_]->id.c_str(),
                  parts_.volts(knobs_[knob_]->id, now));
    line += volts;
    if (knobs_.size() > 1) line += "Tab: next knob  ";
  }
  if (terminal_) line += "typing: " + terminal_->id;
  return line;
}

}  // namespace vistrel::cli
