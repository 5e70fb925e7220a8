// Runs a scenario's steps in order on the rig, in emulated time: a wait runs
// the board until what it waits for happens (the board stops between two
// instructions as it does) or its timeout passes; an act changes a part, a
// pin's volts or the serial line from the cycle the board has reached; a
// check looks at once. The first step that fails ends the run.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "drawn_text.h"
#include "module/module.h"
#include "rig/analog_schedule.h"
#include "rig/part_controls.h"
#include "rig/rig.h"
#include "scenario.h"
#include "serial_watch.h"
#include "view/image_files.h"
#include "view/panel_picture.h"

namespace vistrel::scenario {

struct Outcome {
  enum class End {
    Passed,  // every step held
    Failed,  // a step failed: `message` says which and what was last seen; `time` when
    Fault,   // the core halted on a fault
    Halted,  // something else stopped the board, such as a --fail-text drawn
  };
  End end = End::Passed;
  std::string message;
  board::Picoseconds time = 0;  // when the run ended
};

// The bytes a scenario's write-serial steps send to one USART, given to its
// RX as the steps come; ended once the last such step has passed.
class SerialWrites : public rig::ByteSource {
 public:
  std::optional<std::uint8_t> next_byte() override;
  bool ended() const override { return ended_ && bytes_.empty(); }
  void add(const std::vector<std::uint8_t>& bytes) { bytes_.insert(bytes_.end(), bytes.begin(), bytes.end()); }
  void end() { ended_ = true; }

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t next_ = 0;
  bool ended_ = false;
};

class ScenarioRunner : public board::PinListener, public link::FrameSink {
 public:
  struct Settings {
    rig::PartControls* parts = nullptr;  // none: no board file, so no part ids
    int scale = 4;                       // a screenshot's pixels a dot
    // Where log steps and each step's start go: a line at an emulated time.
    std::function<void(board::Picoseconds, const std::string&)> log;
    // Whether a check outside the scenario (a --fail-serial sent, a
    // --fail-text drawn) has stopped the board: the run ends there, even when
    // the same byte or character also ends the step's wait.
    std::function<bool()> stopped_outside;
  };

  // Adds itself to the rig's frames, pins and serial sources, in front of the
  // module's text sink; reads every picture the steps compare with, and
  // throws ScenarioError naming the step for one that is no panel's.
  ScenarioRunner(const Scenario& scenario, rig::Rig& rig, module::Module& module, Settings settings);
  ~ScenarioRunner() override;
  ScenarioRunner(const ScenarioRunner&) = delete;
  ScenarioRunner& operator=(const ScenarioRunner&) = delete;

  // Runs every step from where the board is.
  Outcome run();
  // The last picture each take-screenshot path was given, by path, for the
  // run to write with its other outputs.
  const std::map<std::string, view::RgbImage>& screenshots() const { return screenshots_; }

  void pin_changed(const board::PinEvent& event) override;
  void frame(const link::Frame&) override {
    text_.text_ended();
    changed();
  }
  void fault(const link::LinkFault&) override {}
  void notice(const link::LinkFault&) override {}

 private:
  enum class Waited { Done, TimedOut, Fault, Halted };

  // The failure of `step`, or none when it holds.
  std::optional<std::string> perform(const Step& step);
  // Runs until `done` holds or emulated time reaches `deadline`.
  Waited wait(board::Picoseconds deadline, const std::function<bool()>& done, std::optional<board::Pin> pin = {});
  std::optional<std::string> timed_out(Waited waited, const std::string& what, const Step& step);
  // Something was sent, drawn or changed: a wait that it satisfies stops the board.
  void changed();
  std::optional<int> level(const Step& step);
  std::string seen(const Step& step);
  std::optional<std::string> act(const Step& step);
  void set_volts(board::Pin pin, double volts);
  int dots_differing(const module::Panel& expected) const;

  const Scenario& scenario_;
  board::Board& board_;
  module::Module& module_;
  Settings settings_;
  SerialWatch serial_;
  DrawnText text_;
  std::map<std::string, view::PanelPicture> pictures_;   // by path
  std::map<std::string, view::RgbImage> screenshots_;    // by path
  std::map<int, std::unique_ptr<SerialWrites>> writes_;  // by USART
  std::map<std::pair<char, int>, std::unique_ptr<rig::AnalogSchedule>> volts_;
  const std::function<bool()>* waiting_for_ = nullptr;
  bool stopped_ = false;  // the runner stopped the board
};

}  // namespace vistrel::scenario
