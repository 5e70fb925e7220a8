// Reads a scenario file: YAML with a `steps:` list, each step one key, its
// name, with the step's value. Every error names the file, line and column.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "rig/part_controls.h"
#include "scenario.h"

namespace vistrel::scenario {

// "scenario.yaml:7:5: unknown step 'wait-serail'; ..."
class ScenarioError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The scenario in the file at `path`; its pictures' paths against the file's
// directory. `parts`: the board's parts, each step's id checked against
// them, a set-control's control and value and a press's part too; null when
// no board is known, and the run says so of a step that names one.
// `parts_note`, when not empty, follows the ids in the message about an
// unknown one: where the parts came from. Throws ScenarioError.
Scenario load_scenario(const std::string& path, const std::vector<rig::PartFacts>* parts,
                       const std::string& parts_note = {});

}  // namespace vistrel::scenario
