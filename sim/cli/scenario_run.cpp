#include "scenario_run.h"

#include "scenario/scenario_file.h"
#include "view/image_files.h"

namespace vistrel::cli {

using scenario::Outcome;

ScenarioRun::ScenarioRun(const std::string& path, rig::Rig& rig, module::Module& module, view::FrameLog& log, int scale,
                         rig::PartControls* parts, const std::vector<rig::PartFacts>* facts,
                         const std::string& parts_note, std::function<bool()> stopped_outside, Outputs& outputs)
    : scenario_(scenario::load_scenario(path, facts, parts_note)) {
  for (const scenario::Step& step : scenario_.steps)
    if (step.kind == scenario::StepKind::TakeScreenshot && !screenshot_files_.contains(step.path))
      screenshot_files_[step.path] =
          &named_output(outputs, scenario::describe(step.place) + ": take-screenshot save-to", step.path);
  scenario::ScenarioRunner::Settings settings;
  settings.parts = parts;
  settings.stopped_outside = std::move(stopped_outside);
  settings.scale = scale;
  settings.log = [&log](board::Picoseconds time, const std::string& text) { log.scenario_line(time, text); };
  runner_ = std::make_unique<scenario::ScenarioRunner>(scenario_, rig, module, std::move(settings));
}

rig::RunEnd ScenarioRun::run() {
  outcome_ = runner_->run();
  for (const auto& [path, file] : screenshot_files_) {
    const auto taken = runner_->screenshots().find(path);
    if (taken == runner_->screenshots().end()) {
      file->discard();  // a step not reached leaves the file as it was
    } else {
      view::write_png(file->stream(), path, taken->second);
    }
  }
  switch (outcome_.end) {
    case Outcome::End::Passed:
      return rig::RunEnd::TimeLimit;
    case Outcome::End::Fault:
      return rig::RunEnd::Fault;
    case Outcome::End::Failed:
    case Outcome::End::Halted:
      break;
  }
  return rig::RunEnd::Halted;
}

std::string ScenarioRun::why_stopped() const {
  switch (outcome_.end) {
    case Outcome::End::Passed:
      return "the scenario's last step passed";
    case Outcome::End::Failed:
      return "a step of the scenario failed";
    case Outcome::End::Fault:
      return rig::describe(rig::RunEnd::Fault);
    case Outcome::End::Halted:
      break;
  }
  return rig::describe(rig::RunEnd::Halted);
}

// The verdict's line is the one `vistrel-sim test` reads back.
bool ScenarioRun::hold(std::ostream& report) const {
  const bool passed = outcome_.end == Outcome::End::Passed;
  report << "vistrel-sim: scenario " << scenario_.path << (passed ? " passed" : " failed") << " at "
         << board::milliseconds_text(outcome_.time);
  if (outcome_.end == Outcome::End::Failed) report << ": " << outcome_.message;
  report << '\n';
  return passed;
}

}  // namespace vistrel::cli
