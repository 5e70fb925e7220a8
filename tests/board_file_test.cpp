// The board file: what its reader refuses and where, a board file run as the
// command line it stands for, the command line over it, and its parts acted
// on while the run goes on, in both modes, judged by the pins.
#include "cli/board_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>

#include "rig/board_parts.h"
#include "support/command.h"
#include "support/pin_images.h"

namespace vistrel::test {
namespace {

namespace fs = std::filesystem;

std::string contents(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

fs::path written(const fs::path& path, const std::string& text) {
  std::ofstream(path) << text;
  return path;
}

struct LoaderError {
  const char* name;
  std::string yaml;
  std::string place;  // line:column
  std::string message;
};

void PrintTo(const LoaderError& error, std::ostream* out) { *out << error.name; }

class BoardFileErrors : public testing::TestWithParam<LoaderError> {};

TEST_P(BoardFileErrors, NameTheLineAndColumn) {
  const fs::path file = written(process_directory("board_file_errors") / "board.yaml", GetParam().yaml);
  try {
    cli::load_board_file(file.string());
    FAIL() << "accepted";
  } catch (const std::runtime_error& error) {
    const std::string what = error.what();
    EXPECT_EQ(what.rfind(file.string() + ":" + GetParam().place + ": ", 0), 0u) << what;
    // "BOARD" in the message stands for the file's own path
    std::string message = GetParam().message;
    if (const auto board = message.find("BOARD"); board != std::string::npos) message.replace(board, 5, file.string());
    EXPECT_NE(what.find(message), std::string::npos) << what;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BoardFileErrors,
    testing::Values(
        LoaderError{"UnknownKey", "parts:\n  - {id: b, type: button, pin: PA0, colour: red}\n", "2:37",
                    "part b: no key 'colour' here (the keys: id, type, pin, active, pull, bounce, hold, key)"},
        LoaderError{"UnknownTopKey", "firmware: x.elf\nboard: bluepill\n", "2:1", "no key 'board'"},
        LoaderError{"WrongType", "parts:\n  - {id: b, type: button, pin: [PA0]}\n", "2:32",
                    "part b: pin is a list, not a single value"},
        LoaderError{"PartsNotAList", "parts: {id: b}\n", "1:8", "parts is a map, not a list of parts"},
        LoaderError{"PartNotAMap", "parts:\n  - button\n", "2:5", "a part is a single value, not a map"},
        LoaderError{"PinUsedTwice",
                    "parts:\n  - {id: a, type: button, pin: PA0}\n  - {id: b, type: switch, pin: PA0}\n", "3:32",
                    "part b: PA0 is used twice: BOARD:2:5: part a has it already"},
        LoaderError{"PinOnTheLink",
                    "parts:\n  - {id: d, type: display, link: {SCL: PA5, SDA: PA6, BUSY: PA7}}\n"
                    "  - {id: b, type: button, pin: PA6}\n",
                    "3:32", "PA6 is used twice"},
        LoaderError{"PinTheChipLacks", "parts:\n  - {id: b, type: button, pin: PC0}\n", "2:32",
                    "pin: PC0 is not a pin of the STM32F103C8's 48-pin package"},
        LoaderError{"NotAnAnalogPin", "parts:\n  - {id: k, type: analog, pin: PB9, volts: 1}\n", "2:32",
                    "pin: PB9 has no ADC channel"},
        LoaderError{"UnknownType", "parts:\n  - {id: x, type: relay, pin: PA0}\n", "2:19",
                    "no part type 'relay' (types: button, switch, led, potentiometer, analog, drive, serial, "
                    "display, lm75"},
        LoaderError{"BadDuration", "parts:\n  - {id: b, type: button, pin: PA0, bounce: 2 weeks}\n", "2:45",
                    "bounce: '2 weeks' is not a decimal time such as 500ms"},
        LoaderError{"NoId", "parts:\n  - {type: led, pin: PC13}\n", "2:5", "a part has no id"},
        LoaderError{"IdTwice", "parts:\n  - {id: a, type: led, pin: PB0}\n  - {id: a, type: led, pin: PB1}\n", "3:10",
                    "the id a is used twice"},
        LoaderError{"KeyTwice", "parts:\n  - {id: a, type: led, pin: PB0, pin: PB1}\n", "2:34", "pin is given twice"},
        LoaderError{"BadLevel", "parts:\n  - {id: b, type: button, pin: PA0, active: middle}\n", "2:45",
                    "active: 'middle' is not low or high"},
        LoaderError{
            "ButtonKeyTwice",
            "parts:\n  - {id: a, type: button, pin: PA0, key: x}\n  - {id: b, type: button, pin: PA2, key: x}\n",
            "3:42", "key: 'x' is part a's already"},
        LoaderError{"KnobOffAnalogPins", "parts:\n  - {id: k, type: potentiometer, pin: PA8}\n", "2:39",
                    "part k: pin: PA8 has no ADC channel: an analog part goes on PA0-PA7, PB0 or PB1"},
        LoaderError{"KnobAboveVdda", "parts:\n  - {id: k, type: potentiometer, pin: PA1, volts: 4}\n", "2:51",
                    "above VDDA"},
        LoaderError{"BusPartOption", "parts:\n  - {id: t, type: lm75, bus: I2C2, address: 0x30}\n", "2:5",
                    "part t: address=0x30 is not a number from 0x48 to 0x4F"},
        LoaderError{"BusPartWrongBus", "parts:\n  - {id: t, type: lm75, bus: SPI1}\n", "2:5",
                    "an lm75 goes on I2C1 or I2C2, not 'SPI1'"},
        LoaderError{"UsbTerminal", "parts:\n  - {id: s, type: serial, port: USB}\n", "2:33", "USB is not available"},
        LoaderError{"BadDrive", "parts:\n  - {id: p, type: drive, pin: PA0, levels: [1@5ms, 0@1ms]}\n", "2:44",
                    "does not come after the step before it"},
        LoaderError{"BadTiming", "parts:\n  - {id: d, type: display, timing: {glyph: 20 years}}\n", "2:36", "timing:"},
        LoaderError{"NotYaml", "parts:\n  - {id: b, type: button\n", "3:1", "not YAML"}));

// A board file of --adc and --drive forms gives the run the command line
// gives: the same frames, serial bytes and pins.
TEST(BoardFile, RunsAsTheCommandLineItStandsFor) {
  const fs::path directory = process_directory("board_file_same_run");
  written(directory / "thermometer.yaml",
          "firmware: " + test_image("Thermometer") +
              "\nparts:\n"
              "  - {id: knob, type: analog, pin: PA1, volts: [1.65@0ms, 2.5@3s]}\n"
              "  - {id: select, type: drive, pin: PA0, levels: [0@3700ms, 1@3750ms]}\n");
  const std::string common = " --run-for 4500ms --picture braille";
  const CommandResult by_options =
      run_sim("run " + test_image("Thermometer") + common +
                  " --adc PA1=1.65@0ms,2.5@3s --drive PA0=0@3700ms,1@3750ms --frames a.txt --serial a.serial"
                  " --vcd a.vcd",
              directory);
  ASSERT_EQ(by_options.status, 0) << by_options.errors;
  const CommandResult by_file =
      run_sim("run --board thermometer.yaml" + common + " --frames b.txt --serial b.serial --vcd b.vcd", directory);
  ASSERT_EQ(by_file.status, 0) << by_file.errors;
  EXPECT_NE(contents(directory / "a.serial").find("PA1 2500 mV"), std::string::npos);
  for (const char* output : {".txt", ".serial", ".vcd"})
    EXPECT_EQ(contents(directory / ("a" + std::string(output))), contents(directory / ("b" + std::string(output))))
        << output;
  EXPECT_EQ(by_options.output, by_file.output);
}

// An option of the command line takes the place of the file's part on the
// same pin, and of its display settings.
TEST(BoardFile, TheCommandLineWinsOverTheFile) {
  const fs::path directory = process_directory("board_file_command_line");
  written(directory / "vistrel-board.yaml", "parts:\n  - {id: knob, type: potentiometer, pin: PA1, volts: 0.5}\n");
  written(directory / "elsewhere.yaml",
          "parts:\n  - {id: display, type: display, link: {SCL: PA5, SDA: PA6, BUSY: PA7}}\n");
  written(directory / "none.yaml", "parts:\n  - {id: display, type: display, module: none}\n");
  fs::copy_file(test_image("Thermometer"), directory / "Thermometer.elf");
  const std::string run = "run Thermometer.elf --run-for 2100ms --picture braille ";
  const CommandResult beside = run_sim(run + "--serial s.txt", directory);
  EXPECT_NE(contents(directory / "s.txt").find("PA1 0500 mV"), std::string::npos) << beside.errors;
  const CommandResult over = run_sim(run + "--serial t.txt --adc PA1=1.65 --board vistrel-board.yaml", directory);
  EXPECT_NE(contents(directory / "t.txt").find("PA1 1650 mV"), std::string::npos) << over.errors;
  // the link on pins the firmware does not use: no frame; --link puts it back
  const CommandResult moved = run_sim(run + "--board elsewhere.yaml", directory);
  EXPECT_NE(moved.errors.find(" 0 frames"), std::string::npos) << moved.errors;
  const CommandResult back = run_sim(run + "--board elsewhere.yaml --link SCL=PB11,SDA=PB10,BUSY=PB7", directory);
  EXPECT_EQ(back.errors.find(" 0 frames"), std::string::npos) << back.errors;
  const CommandResult none = run_sim(run + "--board none.yaml", directory);
  EXPECT_NE(none.errors.find(" 0 frames"), std::string::npos) << none.errors;
  EXPECT_NE(none.errors.find("in vistrel_pin_read"), std::string::npos) << "BUSY read, held high: " << none.errors;
}

// The display's bitmaps directory is found beside the board file, wherever
// the run starts, and draws the example's golden screen as --bitmaps does.
TEST(BoardFile, TheDisplaysBitmapsLieBesideTheFile) {
  const fs::path directory = process_directory("board_file_bitmaps");
  fs::create_directories(directory / "board" / "art");
  for (const char* file : {"1.png", "2.pbm"})
    fs::copy_file(fs::path(VISTREL_SOURCE_DIR) / "examples" / "bitmaps" / file, directory / "board" / "art" / file);
  written(directory / "board" / "vistrel-board.yaml",
          "firmware: " + test_image("Bitmaps") + "\nparts:\n  - {id: display, type: display, bitmaps: art}\n");
  const CommandResult result = run_sim(
      "run --board board/vistrel-board.yaml --expect-png " + std::string(VISTREL_GOLDEN_DIR) + "/example_bitmaps.png",
      directory);
  EXPECT_EQ(result.status, 0) << result.errors;
}

// A bus part's memory file lies beside the board file, as its firmware does,
// whatever the directory the run starts in.
TEST(BoardFile, EveryPathIsTakenFromTheFilesDirectory) {
  const fs::path directory = process_directory("board_file_paths") / "board";
  fs::create_directories(directory);
  const fs::path file = written(directory / "vistrel-board.yaml",
                                "firmware: app.elf\n"
                                "parts:\n"
                                "  - {id: memory, type: 24c02, bus: I2C1, file: eeprom.bin, create: yes}\n"
                                "  - {id: kept, type: spi-flash, bus: SPI1, cs: PA4, file: /tmp/flash.bin}\n");
  const cli::BoardFile board = cli::load_board_file(file.string());
  EXPECT_EQ(board.firmware, (directory / "app.elf").string());
  ASSERT_EQ(board.bus_parts.size(), 2u);
  const auto option = [](const rig::PartRequest& part, const std::string& key) {
    for (const auto& [name, value] : part.options)
      if (name == key) return value;
    return std::string();
  };
  EXPECT_EQ(option(board.bus_parts[0], "file"), (directory / "eeprom.bin").string());
  EXPECT_EQ(option(board.bus_parts[1], "file"), "/tmp/flash.bin");
}

// What the command refuses of a board file, and of the image it names.
TEST(BoardFile, BadBoardFilesEndTheRunWithStatus2) {
  const fs::path directory = process_directory("board_file_commands");
  written(directory / "none.yaml", "parts: []\n");
  written(directory / "missing.yaml", "firmware: Missing.elf\n");
  written(directory / "link.yaml", "parts:\n  - {id: b, type: button, pin: PB11}\n");
  written(directory / "drive.yaml", "parts:\n  - {id: p, type: drive, pin: PB7, levels: [1@0ms]}\n");
  expect_command_cases(
      {
          {"NoSuchFile", "run --board nowhere.yaml", 2, {"--board nowhere.yaml: cannot be read"}},
          {"NoFirmware", "run --board none.yaml", 2, {"none.yaml names no firmware"}},
          {"NoImage", "run", 2, {"no image"}},
          {"MissingFirmware", "run --board missing.yaml", 2, {"Missing.elf"}},
          {"ButtonOnTheLink",
           "run " + test_image("Thermometer") + " --board link.yaml",
           2,
           {"link.yaml:2:5: part b: PB11 carries the display link"}},
          {"DriveOnTheLink",
           "run " + test_image("Thermometer") + " --board drive.yaml",
           2,
           {"drive.yaml:2:5: part p: PB7 carries the display link's BUSY"}},
      },
      directory);
}

// The board file's parts as a scenario acts on them.
struct PressRun {
  PinTrace pins;
  std::vector<std::uint32_t> results;
  std::optional<int> led_at_end, pressed_during, pressed_after;
  std::string vcd;
  std::vector<std::string> pa0;  // the waveform's changes of PA0, "#TIME LEVEL"
};

// The changes of the pin named `name` in a VCD file.
std::vector<std::string> changes_of(const std::string& vcd, const std::string& name) {
  const std::size_t end = vcd.find(" " + name + " $end");
  if (end == std::string::npos) return {};
  const std::string code = vcd.substr(vcd.rfind(' ', end - 1) + 1, end - vcd.rfind(' ', end - 1) - 1);
  std::vector<std::string> changes;
  std::istringstream lines(vcd);
  std::string time;
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("#")) time = line;
    if (line.size() == code.size() + 1 && line.substr(1) == code) changes.push_back(time + " " + line[0]);
  }
  return changes;
}

struct SerialText : rig::SerialSink {
  std::string text;
  void serial_byte(int, std::uint8_t byte, board::Picoseconds) override { text.push_back(static_cast<char>(byte)); }
};

rig::PinPart button_on_pa0() {
  rig::PinPart button;
  button.id = "select";
  button.kind = rig::PinPart::Kind::Button;
  button.pin = {'A', 0};
  button.contact = {true, false, board::kPicosPerMilli};  // to 3.3 V, pulled down, 1 ms of bounce
  return button;
}

rig::PinPart led_on_pc13() {
  rig::PinPart led;
  led.id = "led";
  led.kind = rig::PinPart::Kind::Led;
  led.pin = {'C', 13};
  return led;
}

// Pins_exti counts EXTI0's rising edges on PA0 and toggles PC13 at each.
PressRun press_once(bool exact) {
  rig::RigOptions options;
  options.board.exact = exact;
  options.module_present = false;
  const board::ElfImage elf = board::ElfImage::load(test_image("Pins_exti"));
  rig::Rig rig(elf, options);
  PressRun run;
  rig.board().add_pin_listener(&run.pins);
  rig::BoardParts parts(rig.board(), {button_on_pa0(), led_on_pc13()}, {});
  link::PinRecorder recorder(rig.board(), rig.link_pins(), false, false, false);
  rig.run(5 * board::kPicosPerMilli, 5 * board::kPicosPerMilli);
  const std::uint64_t press = rig.board().cycles();
  EXPECT_EQ(parts.set_control("select", "pressed", 1, press), std::nullopt);
  EXPECT_EQ(parts.set_control("select", "pressed", 0, press + *parts.press_cycles("select")), std::nullopt);
  rig.run(7 * board::kPicosPerMilli, 20 * board::kPicosPerMilli);
  run.pressed_during = parts.level("select", rig.board().cycles());
  rig.run(300 * board::kPicosPerMilli, 300 * board::kPicosPerMilli);
  run.pressed_after = parts.level("select", rig.board().cycles());
  run.led_at_end = parts.level("led", rig.board().cycles());
  rig.board().remove_pin_listener(&run.pins);
  if (const auto results = elf.symbol("presses")) run.results.push_back(rig.board().read_word(results->address));
  std::ostringstream vcd;
  parts.record(recorder, rig.board().now());
  recorder.write(vcd, rig.board().now());
  run.vcd = vcd.str();
  run.pa0 = changes_of(run.vcd, "PA0");
  return run;
}

// A press bounces on its way down and up, the same in both modes: three
// rising edges as it closes, two as it opens, each an EXTI0 interrupt and a
// toggle of the LED.
TEST(BoardParts, APressBouncesTheSameInFastAndExactMode) {
  const PressRun fast = press_once(false), exact = press_once(true);
  ASSERT_EQ(fast.results.size(), 1u);
  EXPECT_EQ(fast.results[0], 5u);
  EXPECT_EQ(fast.results, exact.results);
  const auto led = fast.pins.of('C', 13);
  EXPECT_EQ(led.size(), 6u);  // set up, then five toggles
  EXPECT_EQ(led, exact.pins.of('C', 13));
  // low from the start and once the pull-down is on; the press at 2.03 ms
  // (in ns) bounces at 0.1, 0.25, 0.45 and 0.7 of its 1 ms, and the release
  // 100 ms after the bounce the same way
  const std::vector<std::string> pa0 = {"#0 0",         "#2027597 0",   "#2030541 1",   "#2130541 0",
                                        "#2280541 1",   "#2480541 0",   "#2730541 1",   "#103030541 0",
                                        "#103130541 1", "#103280541 0", "#103480541 1", "#103730541 0"};
  EXPECT_EQ(fast.pa0, pa0);
  EXPECT_EQ(fast.vcd, exact.vcd);
  EXPECT_EQ(fast.pressed_during, 1);
  EXPECT_EQ(fast.pressed_after, 0);
  // the LED's level is the pin's: lit (active low) when PC13 is low
  ASSERT_FALSE(led.empty());
  EXPECT_EQ(fast.led_at_end, led.back().second ? 0 : 1);
  EXPECT_EQ(fast.led_at_end, exact.led_at_end);
}

// A switch holds the state it is set to, without a bounce none but one edge.
TEST(BoardParts, ASwitchTurnedOnStaysOn) {
  rig::RigOptions options;
  options.module_present = false;
  const board::ElfImage elf = board::ElfImage::load(test_image("Pins_exti"));
  rig::Rig rig(elf, options);
  rig::PinPart toggle = button_on_pa0();
  toggle.id = "mode";
  toggle.kind = rig::PinPart::Kind::Switch;
  toggle.contact.bounce = 0;
  rig::BoardParts parts(rig.board(), {toggle}, {});
  rig.run(board::millis(5), board::millis(5));
  EXPECT_EQ(parts.press_cycles("mode"), std::nullopt) << "a switch is not pressed";
  EXPECT_EQ(parts.set_control("mode", "on", 1, rig.board().cycles()), std::nullopt);
  rig.run(board::millis(300), board::millis(300));
  EXPECT_EQ(parts.level("mode", rig.board().cycles()), 1);
  EXPECT_EQ(rig.board().read_word(elf.symbol("presses")->address), 1u);
}

// A potentiometer turned while the run goes on: the thermometer's next
// reading of PA1 has the new voltage, the same in both modes.
std::string turned_knob(bool exact) {
  rig::RigOptions options;
  options.board.exact = exact;
  const board::ElfImage elf = board::ElfImage::load(test_image("Thermometer"));
  rig::Rig rig(elf, options);
  SerialText serial;
  rig.serial(1).add_sink(serial);
  rig::PinPart knob;
  knob.id = "knob";
  knob.kind = rig::PinPart::Kind::Potentiometer;
  knob.pin = {'A', 1};
  knob.volts = {{0, 1.65}};
  rig::BoardParts parts(rig.board(), {knob}, {});
  rig.run(board::millis(1'700), board::millis(1'700));
  EXPECT_EQ(parts.set_control("knob", "volts", 2.5, rig.board().cycles()), std::nullopt);
  rig.run(board::millis(2'100), board::millis(2'100));
  EXPECT_DOUBLE_EQ(parts.volts("knob", rig.board().cycles()), 2.5);
  return serial.text;
}

TEST(BoardParts, APotentiometerTurnedDuringTheRunIsReadAtOnce) {
  const std::string fast = turned_knob(false);
  EXPECT_NE(fast.find("PA1 1650 mV\r\nchip 25.0 C, PA1 2500 mV"), std::string::npos) << fast;
  EXPECT_EQ(fast, turned_knob(true));
}

// A bus part's control by its id: the lm75's temperature set before the
// firmware reads it, the range said when a value is outside it.
TEST(BoardParts, SetABusPartsControlByItsId) {
  const board::ElfImage elf = board::ElfImage::load(test_image("I2c_lm75"));
  rig::Rig rig(elf, {});
  rig::PartRequest request;
  request.id = "sensor";
  request.kind = "lm75";
  request.bus = "I2C2";
  request.named = "part sensor";
  request = rig::checked_part(request);
  const std::unique_ptr<rig::Part> sensor = rig::make_part(request);
  rig.i2c(2).attach(*sensor->i2c_target());
  rig::BoardParts parts(rig.board(), {}, {{"sensor", sensor.get()}});
  EXPECT_EQ(parts.set_control("sensor", "celsius", 130, 0), "celsius of sensor is from -55 to 125, not 130");
  EXPECT_EQ(parts.set_control("sensor", "volts", 1, 0), "part sensor is an lm75: its control is celsius, not 'volts'");
  EXPECT_EQ(parts.set_control("sensor", "celsius", -10.5, 0), std::nullopt);
  EXPECT_EQ(parts.level("sensor", 0), std::nullopt);
  ASSERT_EQ(rig.run(board::millis(1'000), board::millis(500)), rig::RunEnd::Idle);
  const auto record = elf.symbol("record");
  ASSERT_TRUE(record);
  EXPECT_EQ(rig.board().read_word(record->address + 8), 0xF580u) << "-10.5 degC, as TEMP holds it";
}

struct ControlError {
  const char* name;
  std::string id, control;
  double value;
  std::string message;
};

void PrintTo(const ControlError& error, std::ostream* out) { *out << error.name; }

class PartControlErrors : public testing::TestWithParam<ControlError> {};

TEST_P(PartControlErrors, SayWhatIsAllowed) {
  const board::ElfImage elf = board::ElfImage::load(test_image("Pins_exti"));
  rig::Rig rig(elf, {});
  rig::PinPart knob;
  knob.id = "knob";
  knob.kind = rig::PinPart::Kind::Potentiometer;
  knob.pin = {'A', 1};
  rig::BoardParts parts(rig.board(), {button_on_pa0(), led_on_pc13(), knob}, {});
  EXPECT_EQ(parts.set_control(GetParam().id, GetParam().control, GetParam().value, 0), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PartControlErrors,
    testing::Values(
        ControlError{"UnknownId", "reset", "pressed", 1, "no part 'reset' (parts: select, led, knob)"},
        ControlError{"WrongControl", "select", "on", 1, "part select is a button: its control is pressed, not 'on'"},
        ControlError{"NotZeroOrOne", "select", "pressed", 0.5, "pressed of select is 0 or 1, not 0.5"},
        ControlError{"AboveVdda", "knob", "volts", 3.5, "volts of knob is from 0 to 3.3, not 3.5"},
        ControlError{"Led", "led", "on", 1, "part led is an LED: it has a level to read, no control to set"}));

}  // namespace
}  // namespace vistrel::test
