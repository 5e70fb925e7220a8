// Scenario files as users write them, and as they get them wrong: each error
// names the file, the line and the column of what is wrong.
#include "scenario/scenario_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "rig/part_controls.h"
#include "support/command.h"

namespace vistrel::test {
namespace {

using scenario::load_scenario;
using scenario::ScenarioError;
using scenario::StepKind;

std::string written(const std::filesystem::path& directory, const std::string& name, const std::string& text) {
  const std::filesystem::path path = directory / name;
  std::ofstream(path) << text;
  return path.string();
}

TEST(ScenarioFile, EveryStepReadsWithItsValues) {
  const std::filesystem::path directory = process_directory("scenario_file_steps");
  std::ofstream(directory / "screen.png") << "not read by the loader";
  const std::string path = written(directory, "all.yaml",
                                   "name: every step\n"
                                   "steps:\n"
                                   "  - delay: 1.5s\n"
                                   "  - wait-serial: ready\n"
                                   "  - wait-serial: {text: up, port: USART2, timeout: 250ms}\n"
                                   "  - wait-text: Clock\n"
                                   "  - wait-screen: screen.png\n"
                                   "  - wait-pin: {pin: PC13, value: 0, timeout: 2s}\n"
                                   "  - set-control: {part-id: knob, control: volts, value: 2.5}\n"
                                   "  - press: select\n"
                                   "  - write-serial: \"ab\\r\"\n"
                                   "  - write-serial: {bytes: [0x41, 10], port: USART3}\n"
                                   "  - set-adc: {pin: PA1, volts: 1.65}\n"
                                   "  - expect-pin: {part-id: led, value: 1}\n"
                                   "  - expect-serial: {text: done, port: ITM0}\n"
                                   "  - expect-text: done\n"
                                   "  - expect-screen: {compare-with: screen.png}\n"
                                   "  - take-screenshot: {save-to: shot.png}\n"
                                   "  - log: all done\n");
  const std::vector<rig::PartFacts> parts = {{"knob", "potentiometer", "volts", 0, 3.3, false},
                                             {"select", "button", "pressed", 0, 1, true},
                                             {"led", "led", "", 0, 0, false}};
  const scenario::Scenario read = load_scenario(path, &parts);
  EXPECT_EQ(read.name, "every step");
  ASSERT_EQ(read.steps.size(), 17u);
  const auto& s = read.steps;
  EXPECT_EQ(s[0].kind, StepKind::Delay);
  EXPECT_EQ(s[0].time, 1'500'000'000'000u);
  EXPECT_EQ(s[1].source, scenario::kAnySource);
  EXPECT_EQ(s[1].time, scenario::kDefaultTimeout);
  EXPECT_EQ(s[2].text, "up");
  EXPECT_EQ(s[2].source, 2);
  EXPECT_EQ(s[2].time, 250'000'000'000u);
  EXPECT_EQ(s[2].place.line, 5);
  EXPECT_EQ(s[2].place.column, 5);
  EXPECT_EQ(s[2].shown, "wait-serial: {text: up, port: USART2, timeout: 250ms}");
  EXPECT_EQ(s[4].path, (directory / "screen.png").string());  // against the scenario's directory
  EXPECT_EQ(s[5].pin->port, 'C');
  EXPECT_EQ(s[5].pin->number, 13);
  EXPECT_EQ(s[6].part, "knob");
  EXPECT_EQ(s[6].text, "volts");
  EXPECT_EQ(s[6].value, 2.5);
  EXPECT_EQ(s[7].part, "select");
  EXPECT_EQ(s[8].bytes, (std::vector<std::uint8_t>{'a', 'b', '\r'}));
  EXPECT_EQ(s[8].source, 1);
  EXPECT_EQ(s[9].bytes, (std::vector<std::uint8_t>{0x41, 10}));
  EXPECT_EQ(s[9].source, 3);
  EXPECT_EQ(s[10].value, 1.65);
  EXPECT_EQ(s[11].value, 1);
  EXPECT_EQ(s[12].source, 0);
  EXPECT_EQ(s[15].path, (directory / "shot.png").string());
  EXPECT_EQ(s[16].text, "all done");
}

// A scenario without a name takes its file's stem; no board known, a part id
// is taken as written, for the run to say it knows none.
TEST(ScenarioFile, WithoutANameOrABoard) {
  const std::filesystem::path directory = process_directory("scenario_file_plain");
  const scenario::Scenario read = load_scenario(written(directory, "boot.yaml", "steps:\n  - press: btn1\n"), nullptr);
  EXPECT_EQ(read.name, "boot");
  EXPECT_EQ(read.steps.at(0).part, "btn1");
}

TEST(ScenarioFile, ErrorsNameTheFileLineAndColumn) {
  const std::filesystem::path directory = process_directory("scenario_file_errors");
  const std::vector<rig::PartFacts> parts = {{"select", "button", "pressed", 0, 1, true},
                                             {"knob", "potentiometer", "volts", 0, 3.3, false},
                                             {"sensor", "lm75", "celsius", -55, 125, false},
                                             {"led", "led", "", 0, 0, false}};
  const struct {
    const char* name;
    std::string text;
    std::string said;  // after "FILE:"
  } cases[] = {
      {"unknown step", "steps:\n  - delay: 1s\n  - wait-serail: x\n",
       "3:5: unknown step 'wait-serail'; the steps: delay, wait-serial,"},
      {"bad duration", "steps:\n  - delay: 5 parsecs\n",
       "2:12: bad duration for delay: '5 parsecs' is not a decimal time"},
      {"bad timeout", "steps:\n  - wait-text: {text: a, timeout: -1s}\n", "2:35: bad duration for timeout"},
      {"missing picture", "steps:\n  - expect-screen: {compare-with: gone.png}\n",
       "2:35: missing file: compare-with " + (directory / "gone.png").string() + " is no file"},
      {"missing picture, its path made plain", "steps:\n  - expect-screen: {compare-with: ./a/../gone.png}\n",
       "2:35: missing file: compare-with " + (directory / "gone.png").string() + " is no file"},
      {"wrong type of a step", "steps:\n  - wait-pin: PA0\n",
       "2:15: wait-pin takes a map of part-id, pin, value, timeout, not 'PA0'"},
      {"wrong type of a value", "steps:\n  - log: [a, b]\n", "2:10: log is a text, not a list"},
      {"wrong type of steps", "steps: delay\n", "1:8: steps is a list of steps, not 'delay'"},
      {"unknown part id", "steps:\n  - press: selcet\n",
       "2:12: unknown part id 'selcet'; the board's parts: select, knob, sensor, led"},
      {"unknown part id in a map", "steps:\n  - wait-pin: {part-id: lamp, value: 1}\n",
       "2:25: unknown part id 'lamp'; the board's parts: select, knob, sensor, led"},
      {"a control the part lacks", "steps:\n  - set-control: {part-id: sensor, control: volts, value: 1}\n",
       "2:45: part sensor is an lm75: its control is celsius, not 'volts'"},
      {"a value out of the control's range",
       "steps:\n  - set-control: {part-id: sensor, control: celsius, value: 200}\n",
       "2:61: celsius of sensor is from -55 to 125, not 200"},
      {"a button's control neither 0 nor 1",
       "steps:\n  - set-control: {part-id: select, control: pressed, value: 0.5}\n",
       "2:61: pressed of select is 0 or 1, not 0.5"},
      {"a control on an LED", "steps:\n  - set-control: {part-id: led, control: volts, value: 1}\n",
       "2:42: part led is an LED: it has a level to read, no control to set"},
      {"a press of no button", "steps:\n  - press: knob\n",
       "2:12: part knob is a potentiometer, not a button to press"},
      {"unknown key", "steps:\n  - wait-serial: {text: a, prot: USART1}\n",
       "2:28: unknown key 'prot' of wait-serial; it takes text, port, timeout"},
      {"unknown top key", "stpes: []\n", "1:1: unknown key 'stpes'; a scenario has name, version, author and steps"},
      {"no steps", "name: x\n", "1:1: no 'steps:' list"},
      {"two keys in a step", "steps:\n  - {delay: 1s, log: x}\n", "2:5: a step is one key, its name, with its value"},
      {"a level neither 0 nor 1", "steps:\n  - expect-pin: {pin: PA0, value: high}\n",
       "2:35: value 'high' is no level: 0 or 1"},
      {"a pin and a part", "steps:\n  - expect-pin: {pin: PA0, part-id: select, value: 1}\n",
       "2:17: expect-pin takes either a part-id or a pin"},
      {"a pin the chip lacks", "steps:\n  - set-adc: {pin: PC3, volts: 1}\n",
       "2:20: PC3 is not a pin of the STM32F103C8's 48-pin package"},
      {"a pin with no ADC channel", "steps:\n  - set-adc: {pin: PA9, volts: 1}\n",
       "2:20: PA9 has no ADC channel: set-adc takes an analog pin, PA0-PA7, PB0 or PB1"},
      {"the LED's pin, which has no ADC channel", "steps:\n  - set-adc: {pin: PC13, volts: 1}\n",
       "2:20: PC13 has no ADC channel"},
      {"volts beyond VDDA", "steps:\n  - set-adc: {pin: PA1, volts: 5}\n", "2:32: volts outside 0 to VDDA, 3.3 V"},
      {"a value that is no number", "steps:\n  - set-control: {part-id: knob, control: volts, value: 0x10}\n",
       "2:57: value '0x10' is not a decimal number"},
      {"a byte too big", "steps:\n  - write-serial: {bytes: [65, 256]}\n",
       "2:32: '256' is no byte: 0 to 255, or 0x00 to 0xFF"},
      {"a port to write that is no USART", "steps:\n  - write-serial: {text: a, port: ITM0}\n",
       "2:35: port 'ITM0' is none of USART1, USART2, USART3"},
      {"an empty text", "steps:\n  - wait-text: \"\"\n", "2:16: wait-text '': no character to look for"},
      {"no directory for a screenshot", "steps:\n  - take-screenshot: {save-to: no/such/shot.png}\n",
       "2:32: save-to " + (directory / "no/such/shot.png").string() + ": no directory"},
      {"bad YAML", "steps:\n  - log: [a\n", "3:1: end of sequence flow not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = written(directory, "case.yaml", c.text);
    try {
      load_scenario(path, &parts);
      ADD_FAILURE() << "loaded";
    } catch (const ScenarioError& error) {
      EXPECT_EQ(std::string(error.what()).rfind(path + ":" + c.said, 0), 0u) << error.what();
    }
  }
  try {
    load_scenario((directory / "absent.yaml").string(), nullptr);
    ADD_FAILURE() << "loaded";
  } catch (const ScenarioError& error) {
    EXPECT_EQ(std::string(error.what()),
              (directory / "absent.yaml").string() + ": missing file: no scenario file there");
  }
}

// On the command line a scenario that will not load is bad input, before the
// run: exit 2 with the error.
TEST(ScenarioFile, ABadScenarioIsBadInputOfTheRun) {
  const std::filesystem::path directory = process_directory("scenario_file_command");
  written(directory, "bad.yaml", "steps:\n  - delay: soon\n");
  written(directory, "knob.yaml", "steps:\n  - press: knob\n");
  // a screenshot that cannot be written is refused as --png is, before the run
  std::filesystem::create_directories(directory / "shots");
  written(directory, "shot.yaml", "steps:\n  - delay: 1s\n  - take-screenshot: {save-to: shots}\n");
  expect_command_cases(
      {
          {"bad duration",
           "run " VISTREL_FIRMWARE_DIR "/Clock.elf --scenario bad.yaml",
           2,
           {"vistrel-sim: bad.yaml:2:12: bad duration for delay: 'soon'"}},
          {"no file", "run " VISTREL_FIRMWARE_DIR "/Clock.elf --scenario none.yaml", 2, {"none.yaml"}},
          {"an unknown part id with no board file read",
           "run " VISTREL_FIRMWARE_DIR "/Clock.elf --scenario knob.yaml",
           2,
           {"vistrel-sim: knob.yaml:2:12: unknown part id 'knob'; the board's parts: led; no board file was read (run "
            "takes --board FILE, else vistrel-board.yaml beside the image)"}},
          {"a screenshot that cannot be written",
           "run " VISTREL_FIRMWARE_DIR "/Clock.elf --scenario shot.yaml",
           2,
           {"vistrel-sim: shot.yaml:3:5: take-screenshot save-to shots: cannot write the file: it is a directory"}},
      },
      directory);
}

}  // namespace
}  // namespace vistrel::test
