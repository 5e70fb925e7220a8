// What the keys of a live run do to the board file's parts: each button has
// a key (its own, or 1 to 9 in the file's order) that presses it and lets it
// go once its bounce and hold are over; + and - turn the selected
// potentiometer by its step, Tab selects the next one; every other key goes
// to the serial terminal part's RX as typed, Enter as a carriage return. The
// line it keeps beside the screen shows each LED as a coloured mark and the
// keys' legend.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board_file.h"
#include "rig/board_parts.h"
#include "rig/serial_port.h"

namespace vistrel::cli {

class LiveInput {
 public:
  LiveInput(rig::BoardParts& parts, std::optional<SerialTerminal> terminal);

  // Whether there is anything for the keys to act on.
  bool acts() const { return !buttons_.empty() || !knobs_.empty() || terminal_; }
  // The bytes typed, acted on from core cycle `now`.
  void typed(std::string_view keys, std::uint64_t now);
  // The LEDs at cycle `now` and the legend, one line for a terminal.
  std::string status(std::uint64_t now) const;
  // What the serial terminal part's USART receives; none without one.
  rig::ByteSource* terminal_source() { return terminal_ ? &to_terminal_ : nullptr; }
  std::optional<int> terminal_usart() const { return terminal_ ? std::optional(terminal_->usart) : std::nullopt; }

 private:
  struct Button {
    char key;
    std::string id;
  };
  struct Typed : rig::ByteSource {
    std::deque<std::uint8_t> bytes;
    std::optional<std::uint8_t> next_byte() override;
    bool ended() const override { return false; }  // the user may type more
  };

  rig::BoardParts& parts_;
  const std::optional<SerialTerminal> terminal_;
  std::vector<Button> buttons_;
  std::vector<const rig::PinPart*> knobs_;
  std::size_t knob_ = 0;  // the one + and - turn
  Typed to_terminal_;
};

}  // namespace vistrel::cli
