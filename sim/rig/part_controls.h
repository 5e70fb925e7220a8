// The board's parts as a scenario or a live view acts on them: a control set
// by part id, a level read by part id, from the emulated time the caller has
// reached.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vistrel::rig {

// A part as a scenario names it, known before the run: what it is and the
// one control a step may set on it, so that a step no run could take is
// refused as its file is read.
struct PartFacts {
  std::string id;
  std::string kind;     // "button", "potentiometer", "lm75"
  std::string control;  // "pressed", "on", "volts", "celsius"; empty: none to set
  double least = 0;     // the control's values, from least to most
  double most = 0;
  bool levels = false;  // the control takes 0 or 1 alone
};

// Why `control` of the part cannot be set to `value`, naming the part, the
// control and what it takes; none when it can.
std::optional<std::string> refused_control(const PartFacts& part, const std::string& control, double value);

class PartControls {
 public:
  virtual ~PartControls() = default;
  // Sets `control` of part `id` (a button's "pressed" 0 or 1, a switch's "on"
  // 0 or 1, a potentiometer's or analog source's "volts", an lm75's "celsius")
  // from core cycle `at` on. Answers an error message naming the id, the
  // control and what is allowed when one of them or the value is wrong.
  virtual std::optional<std::string> set_control(const std::string& id, const std::string& control, double value,
                                                 std::uint64_t at) = 0;
  // Part `id`'s level at cycle `at`: an LED's 1 when lit, a button's 1 when
  // pressed, a switch's 1 when on; none when no part has that id or it has no level.
  virtual std::optional<int> level(const std::string& id, std::uint64_t at) const = 0;
  // How long a press step holds a button down before releasing it, in
  // cycles, so that its bounce settles; none when `id` is no button.
  virtual std::optional<std::uint64_t> press_cycles(const std::string& id) const = 0;
};

}  // namespace vistrel::rig
