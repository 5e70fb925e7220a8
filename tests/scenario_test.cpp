// Scenarios run on the emulated board: each step kind against a small image,
// a failure at each kind of step with what its message says, the same run in
// fast and exact mode, and the steps that act on parts against parts of the
// test's own.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "module/module.h"
#include "rig/part_controls.h"
#include "scenario/drawn_text.h"
#include "scenario/scenario_file.h"
#include "scenario/scenario_runner.h"
#include "support/command.h"
#include "support/test_rig.h"
#include "view/panel_picture.h"

namespace vistrel::test {
namespace {

std::string golden(const std::string& name) { return std::string(VISTREL_GOLDEN_DIR) + "/" + name + ".png"; }

std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// `vistrel-sim run IMAGE --scenario` of `steps` (the lines under steps:) and
// `options`, in `directory`.
CommandResult run_steps(const std::filesystem::path& directory, const std::string& image_name, const std::string& steps,
                        const std::string& options = "") {
  std::ofstream(directory / "steps.yaml") << "steps:\n" << steps;
  return run_sim("run " + test_image(image_name) + " --scenario steps.yaml --picture braille " + options, directory);
}

// Each step that needs no part, once, on images that print, draw, read a pin
// and a voltage, and echo what they receive.
TEST(Scenario, EachStepKindPasses) {
  const std::filesystem::path directory = process_directory("scenario_steps");
  const struct {
    const char* image;
    std::string steps;
    std::string options;
  } cases[] = {
      {"Clock",
       "  - wait-text: Clock\n"
       "  - wait-serial: clock started\n"
       "  - delay: 1500ms\n"
       "  - expect-serial: {text: up 00:00:01, port: USART1}\n"
       "  - expect-text: '00:00:01'\n"
       "  - wait-serial: {text: up 00:00:02, timeout: 1s}\n"
       "  - take-screenshot: {save-to: two.png}\n"
       "  - log: two seconds\n"
       "  - wait-screen: {compare-with: " +
           golden("example_clock") +
           ", timeout: 11s}\n"
           "  - expect-screen: {compare-with: " +
           golden("example_clock") + "}\n",
       ""},
      {"Thermometer",
       "  - wait-pin: {pin: PA0, value: 1}\n"  // its pull-up, once configured
       "  - wait-serial: PA1 1650 mV\n"
       "  - set-adc: {pin: PA1, volts: 2.5}\n"
       "  - wait-serial: PA1 2500 mV\n"
       "  - expect-pin: {pin: PA0, value: 1}\n",
       "--adc PA1=1.65"},
      {"Peripherals_usart_interrupts",
       "  - wait-serial: Interrupts!\n"
       "  - write-serial: ab\n"
       "  - wait-serial: AB\n"
       "  - write-serial: {bytes: [0x63, 100], port: USART1}\n"
       "  - wait-serial: {text: CD, timeout: 10ms}\n",
       "--no-module"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.image);
    const CommandResult result = run_steps(directory, c.image, c.steps, c.options);
    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_NE(result.errors.find("vistrel-sim: scenario steps.yaml passed at "), std::string::npos) << result.errors;
  }
  // the screenshot of two seconds: the clock's face at 00:00:02
  const view::PanelPicture shot = view::read_panel_picture((directory / "two.png").string());
  EXPECT_NE(shot.dots, view::read_panel_picture(golden("example_clock")).dots);
  EXPECT_EQ(shot.scale(), 4);
}

// A failing step ends the run (exit 4) and says which, when, and what was
// seen last.
TEST(Scenario, AFailingStepSaysWhichWhenAndWhatWasSeen) {
  const std::filesystem::path directory = process_directory("scenario_failures");
  // a copy, so that the difference picture a failure writes lands beside it here
  const std::string clock_face = (directory / "face.png").string();
  std::filesystem::copy_file(golden("example_clock"), clock_face);
  const struct {
    const char* kind;
    const char* image;
    std::string steps;
    std::vector<std::string> said;
  } cases[] = {
      {"wait-serial",
       "Clock",
       "  - wait-serial: {text: up 00:00:09, timeout: 2s}\n",
       {"failed at 2000.000 ms: steps.yaml:2:5: step 'wait-serial: {text: up 00:00:09, timeout: 2s}': 'up 00:00:09' "
        "was "
        "not sent within 2 s; the last line sent on USART1: 'clock started'\n"}},
      {"wait-serial on a port",
       "Clock",
       "  - wait-serial: {text: clock, port: USART2, timeout: 2s}\n",
       {"'clock' was not sent on USART2 within 2 s; nothing was sent on USART2"}},
      {"wait-text",
       "Clock",
       "  - wait-text: {text: Clack, timeout: 1500ms}\n",
       {"failed at 1500.000 ms: steps.yaml:2:5: step 'wait-text: {text: Clack, timeout: 1500ms}': 'Clack' was not "
        "drawn "
        "within 1.5 s; the last text drawn: 'Clock'"}},
      {"wait-screen",
       "Clock",
       "  - wait-screen: {compare-with: " + clock_face + ", timeout: 3s}\n",
       {"failed at 3000.000 ms: ", "': the panel did not show " + clock_face + " within 3 s; ",
        " dots differ, which " + (directory / "face.diff.png").string() +
            " shows in red and green; "
            "the last texts drawn: 'Clock', '00:00:01'"}},
      {"wait-pin",
       "Thermometer",
       "  - delay: 1s\n  - wait-pin: {pin: PA0, value: 0, timeout: 1s}\n",
       {"failed at 2000.000 ms: ", "': the level did not become 0 within 1 s; PA0 is 1"}},
      {"expect-pin",
       "Thermometer",
       "  - delay: 1s\n  - expect-pin: {pin: PA0, value: 0}\n",
       {"failed at 1000.000 ms: steps.yaml:3:5: step 'expect-pin: {pin: PA0, value: 0}': expected 0, but PA0 is 1"}},
      {"expect-serial",
       "Clock",
       "  - wait-serial: up 00:00:01\n  - expect-serial: up 00:00:01\n",
       {"steps.yaml:3:5: step 'expect-serial: up 00:00:01': 'up 00:00:01' has not been sent since the last text a step "
        "found; the last line sent on USART1: 'up "
        "00:00:01' (unfinished)"}},
      {"expect-text",
       "Clock",
       "  - delay: 1200ms\n  - expect-text: Clack\n",
       {"failed at 1200.000 ms: ",
        "': 'Clack' has not been drawn since the last text a step found; the last text drawn: "
        "'Clock'"}},
      {"expect-screen",
       "Clock",
       "  - delay: 2500ms\n  - expect-screen: {compare-with: " + clock_face + "}\n",
       {"failed at 2500.000 ms: ", "': the panel does not show " + clock_face + ": ", " dots differ"}},
      // the Blue Pill's LED on PC13 is a part of every board, which the clock leaves dark
      {"wait-pin by part",
       "Clock",
       "  - wait-pin: {part-id: led, value: 1, timeout: 1s}\n",
       {"failed at 1000.000 ms: ", "': the level did not become 1 within 1 s; part 'led' is 0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    const CommandResult result = run_steps(directory, c.image, c.steps);
    EXPECT_EQ(result.status, 4) << result.errors;
    EXPECT_NE(result.errors.find("vistrel-sim: scenario steps.yaml failed at "), std::string::npos) << result.errors;
    for (const std::string& text : c.said) EXPECT_NE(result.errors.find(text), std::string::npos) << result.errors;
  }
  EXPECT_TRUE(std::filesystem::is_regular_file(directory / "face.diff.png"));
  // pressed, the thermometer draws its bar's label and no other text with each reading
  const CommandResult repeated = run_steps(
      directory, "Thermometer", "  - wait-text: PA1, 0 to 3.3 V\n  - wait-text: {text: Clack, timeout: 1900ms}\n",
      "--drive PA0=0@1500ms,1@1550ms");
  EXPECT_EQ(repeated.status, 4) << repeated.errors;
  EXPECT_NE(
      repeated.errors.find("'Clack' was not drawn within 1.9 s; the last text drawn: 'PA1, 0 to 3.3 V' (4 times)\n"),
      std::string::npos)
      << repeated.errors;
}

// The texts a failure names: the last few distinct ones, each once with how
// often it was drawn, the most recently drawn last, a frame cut short by the
// failure's text so far among them.
TEST(Scenario, TheLastTextsDrawnSayEachOnce) {
  const struct {
    std::vector<std::u32string> texts;  // each a frame's, the last one's frame cut short when `cut`
    bool cut;
    std::string said;
  } cases[] = {
      {{}, false, "nothing was drawn"},
      {{U"A"}, false, "the last text drawn: 'A'"},
      {{U"A", U"A", U"A"}, false, "the last text drawn: 'A' (3 times)"},
      {{U"A", U"B", U"A"}, false, "the last texts drawn: 'B', 'A' (2 times)"},
      {{U"A", U"B", U"C", U"D"}, false, "the last texts drawn: 'B', 'C', 'D'"},
      {{U"A", U"B", U"C", U"D", U"A"}, false, "the last texts drawn: 'C', 'D', 'A'"},
      {{U"A", U"B", U"A"}, true, "the last texts drawn: 'B', 'A' (2 times)"},
      {{U"0 \u00B0C", U"0 \u00B0C"}, true, "the last text drawn: '0 \u00B0C' (2 times)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said);
    module::Module module(test_fonts(), module::Timing{}, nullptr);
    scenario::DrawnText text(module, [] {});
    for (std::size_t i = 0; i < c.texts.size(); ++i) {
      for (const char32_t character : c.texts[i]) text.drawn(character);
      if (!c.cut || i + 1 < c.texts.size()) text.text_ended();
    }
    EXPECT_EQ(text.last_drawn(), c.said);
  }
}

// A --fail-serial or --fail-text stops the run where the text is sent or
// drawn, as it does without a scenario, even when a wait of the scenario
// finds the same text at the same byte.
TEST(Scenario, AFailCheckStopsTheRunWhereAWaitFindsItsText) {
  const std::filesystem::path directory = process_directory("scenario_fail_checks");
  const struct {
    const char* name;
    std::string steps, option, said;
  } cases[] = {
      {"--fail-serial", "  - wait-serial: clock started\n  - wait-serial: up 00:00:02\n",
       "--fail-serial 'clock started'", "--fail-serial 'clock started' was sent on USART1 at "},
      {"--fail-text", "  - wait-text: Clock\n  - wait-serial: up 00:00:02\n", "--fail-text Clock",
       "--fail-text 'Clock' was drawn by the frame at "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CommandResult alone = run_sim("run " + test_image("Clock") + " --run-for 3s " + c.option, directory);
    const CommandResult result = run_steps(directory, "Clock", c.steps, c.option);
    EXPECT_EQ(result.status, 4) << result.errors;
    const std::size_t at = result.errors.find("stopped at ");
    ASSERT_NE(at, std::string::npos) << result.errors;
    EXPECT_EQ(result.errors.substr(at, 40), alone.errors.substr(alone.errors.find("stopped at "), 40)) << result.errors;
    EXPECT_NE(result.errors.find(c.said), std::string::npos) << result.errors;
  }
}

// The examples' scenarios give the same frames, serial bytes, pins and
// verdict with polling loops skipped as with every instruction executed.
TEST(Scenario, FastGivesWhatExactGives) {
  const std::filesystem::path directory = process_directory("scenario_exact");
  const std::string source = VISTREL_SOURCE_DIR;
  const struct {
    const char* image;
    std::string scenario;
    std::string options;
  } cases[] = {
      {"Clock", source + "/examples/clock/scenario.yaml", ""},
      {"Thermometer", (directory / "bar.yaml").string(), "--adc PA1=1.65 --drive PA0=0@3700ms,1@3750ms"},
  };
  // the thermometer's scenario with the knob and the button as the command line gives them
  std::ofstream(directory / "bar.yaml") << "steps:\n"
                                           "  - wait-serial: PA1 1650 mV\n"
                                           "  - set-adc: {pin: PA1, volts: 2.5}\n"
                                           "  - wait-serial: PA1 2500 mV\n"
                                           "  - wait-text: PA1, 0 to 3.3 V\n"
                                           "  - wait-screen: {compare-with: " +
                                               golden("example_thermometer") + ", timeout: 1s}\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.image);
    std::map<std::string, std::string> outputs[2];
    for (const bool exact : {false, true}) {
      const CommandResult result =
          run_sim("run " + test_image(c.image) + " --scenario " + c.scenario + " " + c.options +
                      " --picture braille --vcd lines.vcd --serial sent.txt" + (exact ? " --exact" : ""),
                  directory);
      EXPECT_EQ(result.status, 0) << result.errors;
      outputs[exact] = {{"log", result.output},
                        {"report", result.errors},
                        {"vcd", file_text(directory / "lines.vcd")},
                        {"serial", file_text(directory / "sent.txt")}};
    }
    for (const auto& [name, fast] : outputs[0]) EXPECT_EQ(fast, outputs[1].at(name)) << name;
  }
}

// Parts of the test's own: a button on PA0, active low, whose presses and
// level the steps set and read through PartControls.
class Button : public rig::PartControls, public board::PinDriver {
 public:
  explicit Button(const board::Board& board) : board_(board) {}

  std::optional<std::string> set_control(const std::string& id, const std::string& control, double value,
                                         std::uint64_t at) override {
    if (id != "select" || control != "pressed") return "part '" + id + "' has no control '" + control + "'";
    changes_[board_.time_at(at)] = value != 0;
    return std::nullopt;
  }
  std::optional<int> level(const std::string& id, std::uint64_t at) const override {
    if (id != "select") return std::nullopt;
    return pressed(board_.time_at(at));
  }
  std::optional<std::uint64_t> press_cycles(const std::string& id) const override {
    if (id != "select") return std::nullopt;
    return 72'000 * 20;  // 20 ms at 72 MHz
  }

  bool level(board::Picoseconds now) override { return !pressed(now); }
  std::optional<board::Picoseconds> next_change(board::Picoseconds now) override {
    const auto next = changes_.upper_bound(now);
    return next == changes_.end() ? std::nullopt : std::optional(next->first);
  }

 private:
  bool pressed(board::Picoseconds now) const {
    const auto last = changes_.upper_bound(now);
    return last != changes_.begin() && std::prev(last)->second;
  }

  const board::Board& board_;
  std::map<board::Picoseconds, bool> changes_;
};

struct PartsRun {
  scenario::Outcome outcome;
  std::vector<std::string> log;
};

PartsRun run_with_button(const std::string& steps) {
  const std::filesystem::path directory = process_directory("scenario_parts");
  std::ofstream(directory / "parts.yaml") << "steps:\n" << steps;
  // read as with no board known: what the part refuses is the runner's to say
  const scenario::Scenario read = scenario::load_scenario((directory / "parts.yaml").string(), nullptr);
  const board::ElfImage elf = board::ElfImage::load(test_image("Thermometer"));
  rig::Rig rig(elf);
  module::Module module(test_fonts(), module::Timing{}, &rig.busy());
  rig.add_frame_sink(module);
  Button button(rig.board());
  rig.board().drive_pin('A', 0, &button);
  PartsRun run;
  scenario::ScenarioRunner::Settings settings;
  settings.parts = &button;
  settings.log = [&run](board::Picoseconds, const std::string& text) { run.log.push_back(text); };
  scenario::ScenarioRunner runner(read, rig, module, settings);
  run.outcome = runner.run();
  return run;
}

// A press switches the thermometer to its bar; the button's level reads
// through its part id while it is held.
TEST(Scenario, StepsActOnPartsByTheirIds) {
  const PartsRun run = run_with_button(
      "  - wait-serial: thermometer started\n"
      "  - expect-pin: {part-id: select, value: 0}\n"
      "  - press: select\n"
      "  - wait-text: PA1, 0 to 3.3 V\n"
      "  - set-control: {part-id: select, control: pressed, value: 1}\n"
      "  - wait-pin: {part-id: select, value: 1, timeout: 1ms}\n"
      "  - expect-pin: {pin: PA0, value: 0}\n"
      "  - log: held\n");
  EXPECT_EQ(run.outcome.end, scenario::Outcome::End::Passed) << run.outcome.message;
  EXPECT_EQ(run.log.back(), "held");
}

TEST(Scenario, APartsErrorFailsItsStep) {
  const struct {
    const char* name;
    std::string steps;
    std::string said;
    board::Picoseconds failed_in_ms;  // the millisecond the step failed in
  } cases[] = {
      {"a control the part lacks", "  - set-control: {part-id: select, control: on, value: 1}\n",
       "parts.yaml:2:5: step 'set-control: {part-id: select, control: on, value: 1}': part 'select' "
       "has no control 'on'",
       0},
      {"a level not reached", "  - wait-pin: {part-id: select, value: 1, timeout: 10ms}\n",
       "': the level did not become 1 within 0.01 s; part 'select' is 0", 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PartsRun run = run_with_button(c.steps);
    EXPECT_EQ(run.outcome.end, scenario::Outcome::End::Failed);
    EXPECT_NE(run.outcome.message.find(c.said), std::string::npos) << run.outcome.message;
    EXPECT_EQ(run.outcome.time / board::kPicosPerMilli, c.failed_in_ms);
  }
}

}  // namespace
}  // namespace vistrel::test
