// `run --scenario FILE`: the scenario's steps drive the run in place of its
// stop rules, and its verdict joins the run's checks.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "output_file.h"
#include "rig/rig.h"
#include "scenario/scenario.h"
#include "scenario/scenario_runner.h"
#include "view/frame_log.h"

namespace vistrel::cli {

class ScenarioRun {
 public:
  // Reads the scenario (throws ScenarioError naming file, line and column)
  // and puts its runner on the rig; the steps log into `log`. `parts` and
  // `facts`: the board's parts and what they are, which the steps are
  // checked against as the file is read; null for a board with none;
  // `parts_note` follows their ids when a step names another.
  // `stopped_outside`: whether a check of the command line stopped the board.
  // Each take-screenshot's file is opened in `outputs` now, before the run,
  // and written by run(), to be put in place with the run's other outputs.
  ScenarioRun(const std::string& path, rig::Rig& rig, module::Module& module, view::FrameLog& log, int scale,
              rig::PartControls* parts, const std::vector<rig::PartFacts>* facts, const std::string& parts_note,
              std::function<bool()> stopped_outside, Outputs& outputs);

  // Runs every step; how the run ended, as the run's report takes it.
  rig::RunEnd run();
  // What the report's "stopped at" line says.
  std::string why_stopped() const;
  // Writes the verdict to `report`; whether the scenario passed.
  bool hold(std::ostream& report) const;

 private:
  scenario::Scenario scenario_;
  std::unique_ptr<scenario::ScenarioRunner> runner_;
  scenario::Outcome outcome_;
  std::map<std::string, OutputFile*> screenshot_files_;  // by path
};

}  // namespace vistrel::cli
