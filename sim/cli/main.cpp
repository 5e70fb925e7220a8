// vistrel-sim: runs the firmware on the emulated board with the simulated
// display module on its link, or decodes a recorded waveform of the link, and
// shows what crossed it and what the screen shows.
#include <sys/prctl.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <iostream>
#include <limits>
#include <optional>
#include <string_view>

#include "decode_command.h"
#include "link/link_pins.h"
#include "module/timing.h"
#include "number/number_text.h"
#include "pin_drive.h"
#include "run_command.h"
#include "scenario/scenario_suite.h"
#include "test_command.h"
#include "web_address.h"

namespace {

// 86400000 and 1e-09, as a user reads a limit.
std::string shown(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.15g", value);
  return text;
}

// A decimal number in [least, max], or 0 as well when `zero` is: `least` is
// the finest step the option's value is kept in (a picosecond of emulated
// time, a millisecond of a host wait), so that no value above 0 is taken as 0.
CLI::Validator decimal_in(double least, double max, const std::string& unit, bool zero = false) {
  const std::string range = (zero ? "0 or " : "") + shown(least) + " to " + shown(max);
  return CLI::Validator(
      [least, max, unit, zero, range](const std::string& text) -> std::string {
        const std::optional<double> value = vistrel::parse_decimal(text);
        if (value && ((zero && *value == 0) || (*value >= least && *value <= max))) return {};
        return "'" + text + "' is not a decimal number of " + unit + ", " + range;
      },
      range + " " + unit);
}

// The speed of a live run: a number of emulated seconds per host second, or
// max for no pacing.
constexpr double kMinSpeed = 0.001, kMaxSpeed = 1e6;
CLI::Validator speed_value() {
  return CLI::Validator(
      [](const std::string& text) -> std::string {
        const std::optional<double> value = vistrel::parse_decimal(text);
        if (text == "max" || (value && *value >= kMinSpeed && *value <= kMaxSpeed)) return {};
        return "'" + text + "' is neither max nor a speed from " + shown(kMinSpeed) + " to " + shown(kMaxSpeed);
      },
      "max or [0.001, 1000000]");
}

// A whole number in decimal digits from `least` to `max`, into `value`.
template <typename Whole>
CLI::Option* add_whole(CLI::App* command, const std::string& name, Whole& value, std::uint64_t least, std::uint64_t max,
                       const std::string& help) {
  return command
      ->add_option_function<std::string>(
          name, [&value](const std::string& text) { value = static_cast<Whole>(*vistrel::parse_count(text)); }, help)
      ->check(CLI::Validator(
          [least, max](const std::string& text) -> std::string {
            const std::optional<std::uint64_t> count = vistrel::parse_count(text);
            if (!count || *count < least || *count > max)
              return "'" + text + "' is not a whole number in decimal digits from " + std::to_string(least) + " to " +
                     std::to_string(max);
            return {};
          },
          "[" + std::to_string(least) + " to " + std::to_string(max) + "]"))
      ->type_name("INT");
}

// A value `parse` takes without throwing; its message says what is wrong.
// CLI11 names `option` before the message, so a message that starts by
// naming it too ("--part lm75@I2C1: ...", "timing: ...") loses that start.
template <typename Parse>
CLI::Validator parsed_by(const std::string& option, Parse parse, const std::string& what) {
  return CLI::Validator(
      [option, parse](std::string& text) -> std::string {
        try {
          parse(text);
          return {};
        } catch (const std::invalid_argument& error) {
          std::string message = error.what();
          for (const std::string& named : {option + " ", option.substr(2) + ": "})
            if (message.starts_with(named)) return message.substr(named.size());
          return message;
        }
      },
      what);
}

// The time of --run-for: 0 would be no run for a set time at all.
vistrel::board::Picoseconds run_time(const std::string& text) {
  const vistrel::board::Picoseconds time = vistrel::cli::parse_time(text);
  if (time == 0) throw std::invalid_argument("'" + text + "' is no time to run for: it must be above 0");
  return time;
}

// A repeatable option whose every value `parse` takes into `values`.
template <typename Value, typename Parse>
void add_parsed_list(CLI::App* command, const std::string& name, std::vector<Value>& values, Parse parse,
                     const std::string& help, const std::string& what) {
  command
      ->add_option_function<std::vector<std::string>>(
          name,
          [&values, parse](const std::vector<std::string>& texts) {
            for (const std::string& text : texts) values.push_back(parse(text));
          },
          help)
      ->check(parsed_by(name, parse, what));
}

void add_screen_options(CLI::App* command, vistrel::cli::ScreenSettings& screen) {
  command->add_option("--png", screen.png, "write the panel as a PNG file");
  add_whole(command, "--scale", screen.scale, 1, 32, "image pixels per dot of the PNG");
  command->add_option("--bitmaps", screen.bitmaps, "load the module's stored bitmaps from N.png / N.pbm files");
  command
      ->add_option("--timing", screen.timing,
                   "the module's BUSY time table, e.g. glyph=200us,dot=2us, at most 10s a key (keys: boot, frame, "
                   "glyph, dot, bitmap_dot, clear)")
      ->check(parsed_by("--timing", vistrel::module::Timing::parse, "KEY=TIME,..."));
  command->add_option("--fonts", screen.fonts,
                      "render the fonts from this directory of X11 bitmap fonts instead of using those built in");
  command
      ->add_option("--picture", screen.picture,
                   "the terminal picture: half-block (130 columns), quadrant or braille (66); auto picks the most "
                   "legible that fits $COLUMNS and $LINES, or the terminal")
      ->check(CLI::IsMember({"auto", "half-block", "quadrant", "braille"}))
      ->capture_default_str();
}

void add_expect_options(CLI::App* command, vistrel::cli::ExpectSettings& expect) {
  CLI::Option* png = command->add_option("--expect-png", expect.png,
                                         "fail (exit 4) unless the panel shows this PNG dot for dot; a mismatch "
                                         "writes NAME.diff.png beside it");
  command
      ->add_flag("--update-expected", expect.update,
                 "write the --expect-png picture instead of comparing, only from a run that passes otherwise (no "
                 "fault, every other check held, exit 0)")
      ->needs(png);
  command->add_option("--expect-text", expect.texts, "fail (exit 4) unless the module draws this text (repeatable)");
  command->add_option("--fail-text", expect.fail_texts, "fail (exit 4) and stop as soon as the module draws this text");
}

// a day of emulated time is far more than any run needs, and far from overflow
constexpr double kMaxMs = 86'400'000;
constexpr double kPicoMs = 1e-9;           // the finest time the board keeps
constexpr double kMaxGdbTimeout = 86'400;  // a day, in s; far from overflowing the milliseconds of a wait

// `run`'s options into `run`; also what `test` checks its runs' options with.
void add_run_options(CLI::App* run_cmd, vistrel::cli::RunSettings& run) {
  run_cmd->add_option("image", run.image, "firmware image (ELF); by default the board file's firmware");
  run_cmd->add_option("--board", run.board_file,
                      "the board file: the parts on the pins and buses, the display's settings and the firmware "
                      "(default: vistrel-board.yaml beside the image, if there is one; see docs/board-file.md)");
  run_cmd->add_option("--vcd", run.vcd,
                      "write the clock, data and BUSY lines and every pin the firmware drives or configures (PA0 ... "
                      "PD1) as a VCD file");
  run_cmd->add_option("--frames", run.frames, "write the frame log to this file too");
  run_cmd->add_option("--flash-out", run.flash_out,
                      "write the 64 KiB of flash as the run left it, programmed and erased, to this file (raw binary)");
  CLI::Option* until = run_cmd->add_option("--until", run.until_ms, "stop at this emulated time, in ms")
                           ->check(decimal_in(kPicoMs, kMaxMs, "ms"))
                           ->capture_default_str();
  run_cmd
      ->add_option_function<std::string>(
          "--run-for", [&run](const std::string& text) { run.run_for = run_time(text); },
          "run for this emulated time (500ms, 2s; a bare number is ms) whatever the link does, and pass (exit 0) "
          "if no fault came and every check held")
      ->check(parsed_by("--run-for", run_time, "TIME"))
      ->excludes(until);
  run_cmd
      ->add_option_function<std::vector<std::string>>(
          "--drive",
          [&run](const std::vector<std::string>& texts) {
            for (const std::string& text : texts) {
              const vistrel::cli::PinDrive drive = vistrel::cli::parse_drive(text);
              for (const vistrel::cli::PinDrive& earlier : run.drives)
                if (earlier.pin == drive.pin)
                  throw CLI::ValidationError("--drive", vistrel::board::pin_name(drive.pin) + " is driven twice");
              run.drives.push_back(drive);
            }
          },
          "drive an input from outside: PIN=LEVEL@TIME,... with LEVEL 0, 1 or z (let go), e.g. "
          "PA0=0@0ms,1@500ms,0@520ms (repeatable)")
      ->check(parsed_by("--drive", vistrel::cli::parse_drive, "PIN=LEVEL@TIME,..."));
  run_cmd
      ->add_option("--quiet", run.quiet_ms, "stop once no line has changed and no delay has run for this long, in ms")
      ->check(decimal_in(kPicoMs, kMaxMs, "ms"))
      ->capture_default_str();
  run_cmd->add_flag("--no-crystal", run.no_crystal, "the crystal never starts: the clock stays on HSI");
  run_cmd->add_flag("--no-module", run.no_module, "nothing on the link: BUSY is left to the pin's pull-up");
  run_cmd
      ->add_option("--link", run.link,
                   "the link's pins, e.g. SCL=PA5,SDA=PA6,BUSY=PA7 (default: those the image's record names, "
                   "else PB11, PB10, PB7)")
      ->check(parsed_by(
          "--link", [](const std::string& text) { vistrel::link::parse_link_pins(text); }, "SCL=Pxn,SDA=Pxn,BUSY=Pxn"));
  run_cmd->add_flag("--exact", run.exact, "execute every iteration of polling loops instead of skipping them");
  run_cmd->add_flag("--report-ignored-writes", run.report_ignored_writes,
                    "list the writes the chip ignores, such as a PLL reconfigured while it runs");
  run_cmd->add_option("--hse-startup-us", run.hse_startup_us, "the crystal's start-up time, in us")
      ->check(decimal_in(1e-6, 10'000'000, "us", true))
      ->capture_default_str();
  run_cmd->add_option("--ram", run.ram, "RAM at power-on: a fixed pseudo-random pattern, or zero")
      ->check(CLI::IsMember({"pattern", "zero"}))
      ->capture_default_str();
  run_cmd
      ->add_option("--engine", run.engine,
                   "what executes the firmware: the board's own Cortex-M3 core, or Unicorn, the reference it is "
                   "checked against")
      ->check(CLI::IsMember({"core", "unicorn"}))
      ->capture_default_str();
  run_cmd->add_flag("--lockstep", run.lockstep,
                    "run the own core with Unicorn beside it, comparing registers, flags and every data access after "
                    "each instruction; the first difference ends the run as a fault");
  CLI::Option* gdb = add_whole(run_cmd, "--gdb", run.gdb_port, 0, 65535,
                               "serve GDB on this TCP port (0: any free one); the core waits at the reset vector "
                               "until the debugger continues it, or the page of --web runs it");
  run_cmd->add_option("--gdb-address", run.gdb_address, "the address the GDB server listens on")
      ->needs(gdb)
      ->capture_default_str();
  CLI::Option* gdb_timeout =
      run_cmd
          ->add_option("--gdb-timeout", run.gdb_timeout_s,
                       "host seconds to wait for a debugger to connect, or to speak while the core is halted, before "
                       "the run goes on without it (default: for ever)")
          ->check(decimal_in(0.001, kMaxGdbTimeout, "s"))
          ->needs(gdb);
  add_screen_options(run_cmd, run.screen);
  add_expect_options(run_cmd, run.expect);
  add_parsed_list(run_cmd, "--serial", run.serial.outputs, vistrel::cli::parse_usart_file,
                  "write the bytes USART1 sends to FILE, or USARTn=FILE for another, or USB=FILE for what the "
                  "firmware's CDC-ACM device sends the host on the USB port (repeatable)",
                  "FILE, USARTn=FILE or USB=FILE");
  add_parsed_list(run_cmd, "--serial-in", run.serial.inputs, vistrel::cli::parse_usart_input,
                  "send FILE's bytes to USART1's RX at its baud rate once its receiver is on, or USARTn=FILE; "
                  "USB=FILE has the host on the USB port send them to the CDC-ACM device once configured; "
                  "FILE@TIME holds the line idle until emulated TIME, e.g. keys.txt@500ms; FILE - is standard "
                  "input, read as typed (repeatable)",
                  "[USARTn=|USB=]FILE[@TIME]");
  add_parsed_list(run_cmd, "--adc", run.serial.analog, vistrel::cli::parse_analog_input,
                  "volts on an analog pin, PIN=VOLTS or PIN=VOLTS@TIME,... e.g. PA1=0.5@0ms,2.5@500ms; VDDA is 3.3 V "
                  "(repeatable)",
                  "PIN=VOLTS@TIME,...");
  add_parsed_list(run_cmd, "--part", run.parts, vistrel::rig::parse_part,
                  "attach a part to a bus: KIND@BUS,NAME=VALUE,... e.g. lm75@I2C2,address=0x48,celsius=25.5 or "
                  "24c02@I2C1,address=0x50,file=eeprom.bin or spi-flash@SPI1,cs=PA4,size=2MiB or "
                  "i2c-controller@I2C1,address=0x30,write=01,read=4,at=5ms (kinds: " +
                      vistrel::rig::part_kinds() + "; see docs/parts.md) (repeatable)",
                  "KIND@BUS,NAME=VALUE,...");
  run_cmd->add_option(
      "--expect-serial", run.serial.expect_texts,
      "fail (exit 4) unless a USART, ITM stimulus port 0 or a controller part's report sends this text, "
      "lines and all (repeatable)");
  run_cmd->add_option(
      "--fail-serial", run.serial.fail_texts,
      "fail (exit 4) and stop as soon as a USART, ITM stimulus port 0 or a controller part's report sends "
      "this text (repeatable)");
  run_cmd->add_option("--swo", run.serial.swo,
                      "write the ITM's packets on every stimulus port to FILE as the SWO pin carries them with the "
                      "formatter bypassed: raw ITM packets, as SWO viewers read them");
  run_cmd->add_option("--swo-text", run.serial.swo_text,
                      "write the bytes the firmware sends on ITM stimulus port 0 (its printf through SWO) to FILE");
  run_cmd->add_option("--can", run.can_log,
                      "write every frame on the CAN bus to FILE as a candump log, (SECONDS) can0 ID#DATA, each at "
                      "its start of frame in emulated time");
  CLI::Option* can_in = run_cmd->add_option(
      "--can-in", run.can_in,
      "send the frames of the candump log FILE on the CAN bus from another node, each at its time or once the bus "
      "is free after");
  run_cmd
      ->add_flag("--can-no-ack", run.can_no_ack,
                 "no other node on the CAN bus: nothing acknowledges bxCAN's frames, each meets an acknowledgement "
                 "error")
      ->excludes(can_in);
  run_cmd->add_option("--profile", run.profile.callgrind,
                      "write every cycle of the run, by function, source line and call, to FILE in the callgrind "
                      "format (KCachegrind, callgrind_annotate)");
  add_whole(run_cmd, "--profile-top", run.profile.top, 1, 1'000'000,
            "print the N functions with the most cycles, their own and with their callees', at the end of the run");
  run_cmd->add_option("--coverage", run.profile.coverage,
                      "write the source lines and functions the run executed to FILE in the lcov tracefile format "
                      "(genhtml, lcov -a)");
  run_cmd->add_flag("--stack-report", run.profile.stack_report,
                    "print the deepest the main stack and each process stack went, with the call chain there");
  add_whole(run_cmd, "--stack-margin", run.profile.stack_margin, 0, 0xFFFF'FFFF,
            "fail (exit 4) when a stack comes within BYTES of its end; implies --stack-report")
      ->type_name("BYTES")
      ->each([&run](const std::string&) { run.profile.stack_report = true; });
  CLI::Option* live = run_cmd->add_flag(
      "--live", run.live, "redraw the screen in the terminal as each frame arrives, paced to emulated time");
  run_cmd
      ->add_option_function<std::string>(
          "--speed",
          [&run](const std::string& text) {
            run.speed = text == "max" ? std::numeric_limits<double>::infinity() : *vistrel::parse_decimal(text);
          },
          "with --live or --web: emulated time per host time (1: real time, 0.5: half as fast), or max for no pacing")
      ->check(speed_value());
  CLI::Option* web =
      run_cmd
          ->add_option_function<std::string>(
              "--web",
              [&run](const std::string& text) {
                const auto [address, port] = vistrel::cli::parse_web_address(text);
                run.web_address = address;
                run.web_port = port;
              },
              "serve the board live as a web page and a JSON API on [ADDRESS:]PORT (default address 127.0.0.1; "
              "0: any free port); see docs/web.md")
          ->type_name("[ADDRESS:]PORT")
          ->check(parsed_by(
              "--web", [](const std::string& text) { vistrel::cli::parse_web_address(text); },
              "[ADDRESS:]PORT, the port from 0 to 65535"))
          ->excludes(gdb_timeout)
          ->excludes(live);
  run_cmd
      ->add_option("--scenario", run.scenario,
                   "run the steps of this scenario file (see docs/scenarios.md) in place of the stop rules; a failed "
                   "step fails the run (exit 4)")
      ->excludes(gdb)
      ->excludes(web)
      ->excludes(until)
      ->excludes("--run-for");
}

}  // namespace

int main(int argc, char** argv) try {
  using vistrel::cli::kExitBadInput;
  // The emulator asks for huge pages for its code buffer, of which a run uses
  // a few hundred KiB: each huge page is 2 MiB zeroed on first touch.
  prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0);
  CLI::App app{"Runs firmware for the display module on an emulated STM32F103C8, or decodes a recorded link."};
  app.set_version_flag("--version", "vistrel-sim " VISTREL_VERSION);
  app.require_subcommand(1);

  vistrel::cli::RunSettings run;
  CLI::App* run_cmd = app.add_subcommand("run", "run IMAGE.elf from reset and print each decoded frame");
  add_run_options(run_cmd, run);

  vistrel::cli::TestSettings test;
  CLI::App* test_cmd =
      app.add_subcommand("test", "run each scenario in its own run, in parallel, with a verdict line for each");
  test_cmd->add_option("scenarios", test.scenarios, "scenario files, or directories of them")->required();
  test_cmd->add_option("--image", test.image, "the firmware image (default: the board file's firmware:)");
  test_cmd->add_option("--board", test.board, "the board file each run takes");
  test_cmd->add_option("--junit", test.junit, "write the results as JUnit XML to this file");
  add_whole(test_cmd, "-j,--jobs", test.jobs, 1, 1024, "runs at once (default: one a core)");
  test_cmd->add_flag("--exact", test.exact, "run each scenario with every instruction executed, as run --exact does");
  test_cmd
      ->add_option_function<std::string>(
          "--shard", [&test](const std::string& text) { test.shard = vistrel::scenario::parse_shard(text); },
          "run only the K-th of N equal shares of the scenarios, K/N such as 2/4")
      ->check(parsed_by("--shard", vistrel::scenario::parse_shard, "K/N"));
  test_cmd->footer(
      "vistrel-sim test [OPTIONS] scenarios... -- RUN-OPTIONS gives each scenario's run the options of run that "
      "follow --, e.g. -- --no-crystal --adc PA1=2.5 (see vistrel-sim run --help); not those that name the image, the "
      "board file or the scenario, stop the run (--until, --run-for), serve a debugger, a page or a terminal (--gdb, "
      "--web, --live), write a file (--vcd, --png, --serial ...) or read standard input (--serial-in -)");

  vistrel::cli::DecodeSettings decode;
  CLI::App* decode_cmd = app.add_subcommand("decode", "decode a recorded waveform of the link and render it");
  decode_cmd->add_option("capture", decode.capture, "the link recorded: VCD, sigrok session (.sr) or Logic 2 CSV")
      ->required();
  decode_cmd->add_option("--clock", decode.signals.clock, "name of the clock signal (default: SCL, CLK, ...)");
  decode_cmd->add_option("--data", decode.signals.data, "name of the data signal (default: SDA, DAT, ...)");
  decode_cmd->add_option("--busy", decode.signals.busy, "name of the BUSY signal (default: BUSY, if present)");
  decode_cmd->add_option("--frames", decode.frames, "write the frame log to this file too");
  decode_cmd->add_option("--half-period", decode.half_period_us, "shortest clock phase allowed, in us")
      ->check(decimal_in(1e-6, 1e6, "us"))
      ->capture_default_str();
  add_whole(decode_cmd, "--max-samples", decode.max_samples, 1, std::numeric_limits<std::uint64_t>::max(),
            "refuse a sigrok session or CSV export of more samples (default: 4096 a byte of the file, at least "
            "67108864)");
  add_screen_options(decode_cmd, decode.screen);
  add_expect_options(decode_cmd, decode.expect);

  // `test ... -- RUN-OPTIONS`: what follows -- is each scenario run's, read below with run's own options
  int parsed = argc;
  for (int i = 2; argc > 1 && std::string_view(argv[1]) == "test" && i < argc; ++i)
    if (std::string_view(argv[i]) == "--") {
      test.run_options.assign(argv + i + 1, argv + argc);
      parsed = i;
      break;
    }
  try {
    app.parse(parsed, argv);
  } catch (const CLI::ParseError& error) {
    // help asked for is a success; every option error is bad input
    return app.exit(error) == 0 ? 0 : kExitBadInput;
  }

  if (run_cmd->get_option("--speed")->count() != 0 && !run.live && run_cmd->get_option("--web")->count() == 0) {
    std::cerr << "--speed requires --live or --web\n"
              << "Run with --help for more information.\n";
    return kExitBadInput;
  }
  run.end_process = true;  // the run is this process's last act
  if (run_cmd->parsed()) return vistrel::cli::run_command(run);
  if (decode_cmd->parsed()) return vistrel::cli::decode_command(decode);
  if (test_cmd->parsed()) {
    vistrel::cli::RunSettings checked;
    CLI::App run_options{"The options of run that each scenario's run takes."};
    run_options.name("vistrel-sim test SCENARIO... --");
    add_run_options(&run_options, checked);
    try {
      std::vector<std::string> reversed(test.run_options.rbegin(), test.run_options.rend());  // as CLI11 takes them
      run_options.parse(reversed);
    } catch (const CLI::ParseError& error) {
      if (error.get_exit_code() == 0) return run_options.exit(error);  // -- --help: run's options
      std::cerr << "vistrel-sim: test: the run options after --: " << error.what() << '\n';
      return kExitBadInput;
    }
    std::vector<std::string> given;
    for (const CLI::Option* option : run_options.get_options())
      if (option->count() != 0) given.push_back(option->get_name());
    vistrel::cli::check_run_options(given, checked);
    return vistrel::cli::test_command(test);
  }
  return 0;
} catch (const std::exception& error) {
  std::cerr << "vistrel-sim: " << error.what() << '\n';
  return vistrel::cli::kExitBadInput;
}
