#include "scenario_run.h"

#include "scenario/scenario_file.h"

namespace vistrel::cli {

using scenario::Outcome;

ScenarioRun::ScenarioRun(const std::string& path, rig::Rig& rig, module::Module& module, view::FrameLog& log, int scale,
                         rig::PartControls* parts, const std::vector<std::string>* part_ids)
    : scenario_(scenario::load_scenario(path, part_ids)) {
  scenario::ScenarioRunner::Settings settings;
  settings.parts = parts;
  settings.scale = scale;
  settings.log = [&log](board::Picoseconds time, const std::string& text) { log.scenario_line(time, text); };
  runner_ = std::make_unique<scenario::ScenarioRunner>(scenario_, rig, module, std::move(settings));
}

rig::RunEnd ScenarioRun::run() {
  outcome_ = runner_->run();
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
