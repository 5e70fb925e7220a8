// A file as a scenario: whatever it holds ends in a ScenarioError naming
// it, or in steps each with the place they were written at; never a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "input_file.h"
#include "scenario/scenario_file.h"

using namespace vistrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::InputFile file(".yaml");
  static const std::vector<rig::PartFacts> parts = {{"select", "button", "pressed", 0, 1, true},
                                                    {"knob", "potentiometer", "volts", 0, 3.3, false},
                                                    {"led", "led", "", 0, 0, false}};
  try {
    const scenario::Scenario read = scenario::load_scenario(file.write(data, size), &parts);
    for (const scenario::Step& step : read.steps)
      if (step.place.line < 1 || step.place.column < 1 || step.shown.empty()) std::abort();
  } catch (const scenario::ScenarioError&) {
  }
  return 0;
}
