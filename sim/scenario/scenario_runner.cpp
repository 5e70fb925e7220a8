#include "scenario_runner.h"

#include <cstdio>
#include <limits>

#include "cli/expectations.h"
#include "cli/pin_drive.h"
#include "scenario_file.h"
#include "view/image_files.h"
#include "view/panel_picture.h"
#include "view/panel_png.h"

namespace vistrel::scenario {

namespace {

// "5 s", "0.25 s": a timeout as a message gives it.
std::string seconds(board::Picoseconds t) {
  char text[40];
  std::snprintf(text, sizeof text, "%g s", static_cast<double>(t) / 1e12);
  return text;
}

std::string on_port(int source) { return source == kAnySource ? "" : " on " + board::serial_source_name(source); }

}  // namespace

std::optional<std::uint8_t> SerialWrites::next_byte() {
  if (next_ == bytes_.size()) return std::nullopt;
  const std::uint8_t byte = bytes_[next_++];
  if (next_ == bytes_.size()) {
    bytes_.clear();
    next_ = 0;
  }
  return byte;
}

ScenarioRunner::ScenarioRunner(const Scenario& scenario, rig::Rig& rig, module::Module& module, Settings settings)
    : scenario_(scenario),
      board_(rig.board()),
      module_(module),
      settings_(std::move(settings)),
      serial_([this] { changed(); }),
      text_(module, [this] { changed(); }) {
  for (const Step& step : scenario.steps) {
    if ((step.kind == StepKind::WaitScreen || step.kind == StepKind::ExpectScreen) && !pictures_.contains(step.path)) {
      try {
        pictures_.emplace(step.path, view::read_panel_picture(step.path));
      } catch (const std::exception& error) {
        throw ScenarioError(describe(step.place) + ": " + error.what());
      }
    }
    if (step.kind == StepKind::WriteSerial && !writes_.contains(step.source)) {
      writes_[step.source] = std::make_unique<SerialWrites>();
      rig.serial(step.source).add_source(*writes_[step.source]);
    }
  }
  for (int usart = 1; usart <= 3; ++usart) rig.serial(usart).add_sink(serial_);
  rig.swo().add_text_sink(serial_);
  rig.add_frame_sink(*this);
  board_.add_pin_listener(this);
}

ScenarioRunner::~ScenarioRunner() { board_.remove_pin_listener(this); }

void ScenarioRunner::pin_changed(const board::PinEvent&) { changed(); }

void ScenarioRunner::changed() {
  if (waiting_for_ && !stopped_ && (*waiting_for_)()) {
    stopped_ = true;
    board_.stop();
  }
}

Outcome ScenarioRunner::run() {
  std::map<int, std::size_t> last_write;  // each USART's last write-serial step
  for (std::size_t i = 0; i < scenario_.steps.size(); ++i)
    if (scenario_.steps[i].kind == StepKind::WriteSerial) last_write[scenario_.steps[i].source] = i;
  for (std::size_t i = 0; i < scenario_.steps.size(); ++i) {
    const Step& step = scenario_.steps[i];
    if (settings_.log && step.kind != StepKind::Log)
      settings_.log(board_.now(), describe(step.place) + ": " + step.shown);
    const std::optional<std::string> failure = perform(step);
    if (step.kind == StepKind::WriteSerial && last_write[step.source] == i) writes_.at(step.source)->end();
    if (!failure) continue;
    if (!board_.faults().empty()) return {Outcome::End::Fault, "the core halted on a fault", board_.now()};
    if (failure->empty()) return {Outcome::End::Halted, "", board_.now()};
    // the run's verdict says when: the message says where and why
    return {Outcome::End::Failed, describe(step.place) + ": step '" + step.shown + "': " + *failure, board_.now()};
  }
  return {Outcome::End::Passed, "", board_.now()};
}

ScenarioRunner::Waited ScenarioRunner::wait(board::Picoseconds deadline, const std::function<bool()>& done,
                                            std::optional<board::Pin> pin) {
  waiting_for_ = &done;
  struct Finished {
    const std::function<bool()>*& waiting;
    ~Finished() { waiting = nullptr; }
  } finished{waiting_for_};
  for (;;) {
    if (done()) return Waited::Done;
    if (board_.now() >= deadline) return Waited::TimedOut;
    board::Picoseconds limit = deadline;
    // a pin driven from outside changes with no event the listener sees: the
    // board runs up to where it may change, and the level is looked at again
    if (pin) {
      const std::uint64_t stable = board_.port(pin->port).input_stable_until(pin->number);
      if (stable > board_.cycles() && stable < board_.cycles_at(deadline)) limit = board_.time_at(stable);
    }
    stopped_ = false;
    switch (board_.run_until(limit)) {
      case board::StopReason::Fault:
        return Waited::Fault;
      case board::StopReason::Halted:
        if (!stopped_ || (settings_.stopped_outside && settings_.stopped_outside())) return Waited::Halted;
        break;
      case board::StopReason::Idle:
        board_.idle_until(limit);  // nothing the firmware does can change any more: time only passes
        break;
      case board::StopReason::TimeLimit:
      case board::StopReason::Returned:
        break;
    }
  }
}

// A wait's failure: what was waited for, and what was seen instead; an empty
// text for a board stopped by something else, which says why itself.
std::optional<std::string> ScenarioRunner::timed_out(Waited waited, const std::string& what, const Step& step) {
  switch (waited) {
    case Waited::Done:
      return std::nullopt;
    case Waited::Fault:
      return "the core halted on a fault";
    case Waited::Halted:
      return "";
    case Waited::TimedOut:
      break;
  }
  return what + " within " + seconds(step.time) + "; " + seen(step);
}

std::optional<int> ScenarioRunner::level(const Step& step) {
  if (step.pin) return board_.port(step.pin->port).input_level(step.pin->number);
  if (!settings_.parts) return std::nullopt;
  return settings_.parts->level(step.part, board_.cycles());
}

// What the failure of a step says it saw last.
std::string ScenarioRunner::seen(const Step& step) {
  switch (step.kind) {
    case StepKind::WaitSerial:
    case StepKind::ExpectSerial:
      return serial_.last_line(step.source);
    case StepKind::WaitText:
    case StepKind::ExpectText:
      return text_.last_drawn();
    case StepKind::WaitScreen:
    case StepKind::ExpectScreen: {
      const view::PanelPicture& expected = pictures_.at(step.path);
      const module::Panel shown = module_.shown();
      const std::string diff = cli::difference_path(step.path);
      view::write_png(diff, view::difference_picture(expected.dots, shown, expected.scale()));
      return std::to_string(dots_differing(expected.dots)) + " dots differ, which " + diff +
             " shows in red and green; " + text_.last_drawn();
    }
    case StepKind::WaitPin:
    case StepKind::ExpectPin: {
      const std::string name = step.pin ? board::pin_name(*step.pin) : "part '" + step.part + "'";
      const std::optional<int> seen = level(step);
      return seen ? name + " is " + std::to_string(*seen) : name + " has no level";
    }
    default:
      return "";
  }
}

int ScenarioRunner::dots_differing(const module::Panel& expected) const {
  const module::Panel shown = module_.shown();
  int count = 0;
  for (int y = 0; y < module::Panel::kHeight; ++y)
    for (int x = 0; x < module::Panel::kWidth; ++x) count += expected.dot(x, y) != shown.dot(x, y);
  return count;
}

std::optional<std::string> ScenarioRunner::perform(const Step& step) {
  const auto never = std::function<bool()>([] { return false; });
  const board::Picoseconds deadline = board_.now() + step.time;
  switch (step.kind) {
    case StepKind::Delay: {
      const Waited waited = wait(deadline, never);
      return waited == Waited::TimedOut ? std::nullopt : timed_out(waited, "", step);
    }
    case StepKind::WaitSerial: {
      bool found = false;
      const std::function<bool()> done = [&] { return found || (found = serial_.take(step.text, step.source)); };
      return timed_out(wait(deadline, done), "'" + step.text + "' was not sent" + on_port(step.source), step);
    }
    case StepKind::WaitText: {
      bool found = false;
      const std::function<bool()> done = [&] { return found || (found = text_.take(step.text)); };
      return timed_out(wait(deadline, done), "'" + step.text + "' was not drawn", step);
    }
    case StepKind::WaitScreen: {
      const module::Panel& expected = pictures_.at(step.path).dots;
      const std::function<bool()> done = [&] { return module_.shown() == expected; };
      return timed_out(wait(deadline, done), "the panel did not show " + step.path, step);
    }
    case StepKind::WaitPin: {
      if (!step.pin && !settings_.parts) return "unknown part id '" + step.part + "': no board file names any part";
      const std::function<bool()> done = [&] { return level(step) == static_cast<int>(step.value); };
      return timed_out(wait(deadline, done, step.pin), "the level did not become " + std::to_string(int(step.value)),
                       step);
    }
    case StepKind::ExpectSerial:
      if (serial_.take(step.text, step.source)) return std::nullopt;
      return "'" + step.text + "' has not been sent" + on_port(step.source) + " since the last text a step found; " +
             seen(step);
    case StepKind::ExpectText:
      if (text_.take(step.text)) return std::nullopt;
      return "'" + step.text + "' has not been drawn since the last text a step found; " + seen(step);
    case StepKind::ExpectScreen:
      if (module_.shown() == pictures_.at(step.path).dots) return std::nullopt;
      return "the panel does not show " + step.path + ": " + seen(step);
    case StepKind::ExpectPin:
      if (!step.pin && !settings_.parts) return "unknown part id '" + step.part + "': no board file names any part";
      if (level(step) == static_cast<int>(step.value)) return std::nullopt;
      return "expected " + std::to_string(int(step.value)) + ", but " + seen(step);
    default:
      return act(step);
  }
}

// The steps that change the board.
std::optional<std::string> ScenarioRunner::act(const Step& step) {
  switch (step.kind) {
    case StepKind::SetControl:
    case StepKind::Press: {
      if (!settings_.parts) return "unknown part id '" + step.part + "': no board file names any part";
      if (step.kind == StepKind::SetControl)
        return settings_.parts->set_control(step.part, step.text, step.value, board_.cycles());
      const std::optional<std::uint64_t> hold = settings_.parts->press_cycles(step.part);
      if (!hold) return "part '" + step.part + "' is no button";
      const std::uint64_t release = board_.cycles() + *hold;
      for (const auto& [value, at] : {std::pair{1.0, board_.cycles()}, std::pair{0.0, release}})
        if (auto error = settings_.parts->set_control(step.part, "pressed", value, at)) return error;
      const Waited waited = wait(board_.time_at(release), [] { return false; });
      return waited == Waited::TimedOut ? std::nullopt : timed_out(waited, "", step);
    }
    case StepKind::WriteSerial:
      writes_.at(step.source)->add(step.bytes);
      return std::nullopt;
    case StepKind::SetAdc:
      set_volts(*step.pin, step.value);
      return std::nullopt;
    case StepKind::TakeScreenshot:
      screenshots_[step.path] = view::render_panel(module_.shown(), module_.state().brightness, settings_.scale);
      return std::nullopt;
    case StepKind::Log:
      if (settings_.log) settings_.log(board_.now(), step.text);
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

// The pin's volts from now on: the schedule of an earlier set-adc goes on,
// a --adc schedule of the pin gives way to it.
void ScenarioRunner::set_volts(board::Pin pin, double volts) {
  std::unique_ptr<rig::AnalogSchedule>& schedule = volts_[{pin.port, pin.number}];
  if (!schedule) {
    schedule = std::make_unique<rig::AnalogSchedule>(std::vector<rig::AnalogSchedule::Step>{});
    board_.drive_analog(pin.port, pin.number, schedule.get());
  }
  schedule->set(board_.now(), volts);
}

}  // namespace vistrel::scenario
