// Records the link's lines and every other pin of the chip that the firmware
// drives or configures, or that is driven from outside, and writes them as
// one value change dump once the run is over: which pins appear is known
// only then. The link's pins keep their line names (SCL, SDA, BUSY); the
// others are named as the data sheet names them, PA0 ... PD1, and read 0
// until their first change, as an unconfigured input does.
#pragma once

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "board/board.h"
#include "line.h"
#include "link_pins.h"

namespace vistrel::link {

class PinRecorder : public board::PinListener, public LineSink {
 public:
  // The link's lines at time 0; `board` is listened to until destruction.
  PinRecorder(board::Board& board, const LinkPins& pins, bool clock, bool data, bool busy);
  ~PinRecorder() override;
  PinRecorder(const PinRecorder&) = delete;
  PinRecorder& operator=(const PinRecorder&) = delete;

  // `name`'s level from `time` on, as something outside the chip drives it:
  // the pin's recording follows these, not what the chip presents on it.
  void driven(board::Pin pin, const std::string& name, Picoseconds time, bool level);
  // Writes the recording up to `now`.
  void write(std::ostream& out, Picoseconds now) const;

 private:
  bool on_link(const board::Pin& pin) const;
  struct Change {
    Picoseconds time;
    int wire;  // -1 - Line for the link's lines, else a pin's index in names_
    bool level;
  };

  void pin_changed(const board::PinEvent& event) override;
  void line_changed(const LineEvent& event) override;
  int wire(board::Pin pin, const std::string& name);

  board::Board& board_;
  const LinkPins pins_;
  const bool clock_, data_, busy_;
  std::map<std::pair<char, int>, int> wires_;  // the pins seen, by port and number
  std::vector<std::string> names_;
  std::vector<bool> driven_;  // by wire
  std::vector<Change> changes_;
};

}  // namespace vistrel::link
