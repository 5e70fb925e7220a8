// The parts a board file puts on the chip's pins (push buttons, switches,
// LEDs, potentiometers and analog sources) with the bus parts that have ids,
// as one set of controls for a scenario or the live view: each control set
// at a cycle takes effect from then on while the run goes on.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "analog_schedule.h"
#include "board/board.h"
#include "contact_pin.h"
#include "link/pin_recorder.h"
#include "part.h"
#include "part_controls.h"

namespace vistrel::rig {

struct PinPart {
  enum class Kind { Button, Switch, Led, Potentiometer, Analog };
  std::string id;
  Kind kind = Kind::Button;
  board::Pin pin{'A', 0};
  ContactWiring contact;  // a button's or switch's; an LED's active level is contact.active_high
  bool on = false;        // a switch's state at power-on
  board::Picoseconds hold = 100 * board::kPicosPerMilli;  // a press, from the end of its bounce
  char key = 0;                                           // the live view's key for a button
  std::string colour;                                     // an LED's
  std::vector<AnalogSchedule::Step> volts;                // a potentiometer's or analog source's
  double step = 0.1;  // of a potentiometer turned by the live view's + and -, in volts
  std::string where;  // "board.yaml:4:5: part select", for messages
};

const char* kind_name(PinPart::Kind kind);

class BoardParts : public PartControls {
 public:
  // Wires `pins` to `board`, which outlives this, and takes the bus parts
  // with their ids.
  BoardParts(board::Board& board, const std::vector<PinPart>& pins,
             std::vector<std::pair<std::string, Part*>> bus_parts);
  ~BoardParts() override;
  BoardParts(const BoardParts&) = delete;
  BoardParts& operator=(const BoardParts&) = delete;

  std::optional<std::string> set_control(const std::string& id, const std::string& control, double value,
                                         std::uint64_t at) override;
  std::optional<int> level(const std::string& id, std::uint64_t at) const override;
  std::optional<std::uint64_t> press_cycles(const std::string& id) const override;

  const std::vector<PinPart>& pin_parts() const { return parts_; }
  // Every part, the pin parts first, as a scenario's steps may name them.
  std::vector<PartFacts> facts() const;
  // A potentiometer's or analog source's volts at cycle `at`.
  double volts(const std::string& id, std::uint64_t at) const;
  // The buttons' and switches' edges up to `now`, in the waveform.
  void record(link::PinRecorder& recorder, board::Picoseconds now) const;

 private:
  struct LedWatch;
  struct Wired;
  const Wired* find(const std::string& id) const;
  board::Picoseconds time_at(std::uint64_t cycle) const;

  board::Board& board_;
  std::vector<PinPart> parts_;
  std::vector<std::unique_ptr<Wired>> wired_;  // one for each of parts_
  std::vector<std::pair<std::string, Part*>> bus_parts_;
};

}  // namespace vistrel::rig
