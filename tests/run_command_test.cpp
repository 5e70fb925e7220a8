// `vistrel-sim run` as a user meets it: misbehaving firmware, a missing
// module, a crystal that never starts and bad options each end the run
// promptly with a report that says what happened and an exit status that
// does not call it success.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

#include "cli/serial_input.h"
#include "support/command.h"
#include "support/test_rig.h"

namespace vistrel::test {
namespace {

// Cases of `vistrel-sim run`, in `directory` if given.
void expect_cases(std::vector<CommandCase> cases, const std::filesystem::path& directory = {}) {
  for (CommandCase& c : cases) c.arguments = "run " + c.arguments;
  expect_command_cases(cases, directory);
}

// The first fault comes after two crystal start-ups of 1 ms (at reset and
// again in main's SystemInit) and I2C_Initial's stop of four half-periods of
// 50 us: at 2.2 ms and some 40 us of instructions.
TEST(RunCommand, MisbehavingFirmwareStopsAtItsFirstFaultWithTimeAndFunction) {
  expect_cases({
      {"polls a port the package lacks",
       test_image("Misbehave_poll_unmodelled"),
       1,
       {"firmware fault at 2.2", " in main: read of a peripheral address that is not modelled (address 0x40011808)",
        "stopped at 2.2"}},
      {"reads unmapped memory: a bus fault the default handler never returns from",
       test_image("Misbehave_unmapped"),
       1,
       {"in Default_Handler: the core loops in the handler of HardFault (HFSR FORCED, CFSR PRECISERR BFARVALID, "
        "BFAR 0x60000000), taken at 0x0800",
        " in main"}},
      {"executes an undefined instruction",
       test_image("Misbehave_undefined"),
       1,
       {"the core loops in the handler of HardFault (HFSR FORCED, CFSR UNDEFINSTR), taken at 0x0800", " in main"}},
      {"makes a supervisor call with no handler of its own",
       test_image("Misbehave_svc"),
       1,
       {"the core loops in the handler of SVCall, taken at 0x0800", " in main"}},
      {"overflows its stack", test_image("Misbehave_recurse"), 1, {"in recurse", "the stack has overflowed: SP 0x1"}},
      {"sends frames the module refuses",
       test_image("Misbehave_refused_frames"),
       1,
       {"frame for module address 1", "no bitmap 7 is stored"}},
  });
}

TEST(RunCommand, ARunThatDoesNotReachTheIdleLoopSaysWhereTheFirmwareWaits) {
  expect_cases({
      {"no module: BUSY stays high",
       test_image("Vistrel") + " --no-module",
       3,
       {"0 frames", "the link has been quiet", "the firmware waits for BUSY to fall at 0x",
        ": no module drives it and the pin's pull-up"}},
      {"the module stays busy",
       test_image("Vistrel") + " --timing boot=10s",
       3,
       {"0 frames", "waits for BUSY to fall", "the module has held it high since 0.000 ms"}},
      {"a USART polled with its clock off reads 0 for ever",
       test_image("Misbehave_poll_unclocked"),
       3,
       {"its last peripheral read was USART1+0x00", "which read 0x00000000"}},
      {"time runs out in the start-up wait",
       test_image("Vistrel") + " --until 500",
       3,
       {"time limit reached", "the firmware is in a delay at 0x"}},
      {"time runs out while the firmware sleeps between ticks",
       test_image("Exceptions_tick") + " --until 10",
       3,
       {"time limit reached", "the firmware sleeps at 0x", " in main, waiting for an interrupt"}},
  });
}

// Without the crystal the first frame's data falls after the firmware's
// Delay_ms(1000) and five half-periods (I2C_Initial's stop, the start's
// first) counted with the factors of 72 MHz at 8 MHz: 9 002 250 us; the two
// SystemInit calls each poll HSERDY 1280 times at 7 cycles (ldr 2, lsls 1,
// bmi 1, subs 1, bne 1 + P 1, no wait states): 2240 us; and some 1100 cycles
// of other instructions, 138.75 us.
TEST(RunCommand, IdleLoopsEndTheRunAsIdle) {
  expect_cases({
      {"a branch to itself", test_image("Vistrel"), 0, {"6 frames, 126 bytes", "the firmware is idle"}},
      {"WFI", test_image("Misbehave_wfi"), 0, {"1 frames, 2 bytes", "the firmware is idle"}},
      {"no crystal: the same frames at a ninth of the speed",
       test_image("Vistrel") + " --no-crystal",
       0,
       {"6 frames, 126 bytes", "the firmware is idle", "9004645.125 us  00 13 FF"}},
      {"a crystal slower than SystemInit's 1280 polls: the same frames as with none",
       test_image("Vistrel") + " --hse-startup-us 1200",
       0,
       {"6 frames, 126 bytes", "the firmware is idle", "9004645.125 us  00 13 FF"}},
  });
}

TEST(RunCommand, AskedItReportsTheWritesTheChipIgnores) {
  expect_cases({
      {"the demonstration writes nothing the chip ignores",
       test_image("Vistrel") + " --report-ignored-writes",
       0,
       {"6 frames, 126 bytes", "vistrel-sim: the chip ignored no write"}},
      {"a PLL reconfigured while it runs, a port written with its clock off",
       test_image("Misbehave_ignored_writes") + " --report-ignored-writes",
       0,
       {"vistrel-sim: ignored write at 2.2",
        " in main: 0x0011040A to RCC+0x04: PLLSRC, PLLXTPRE and PLLMUL stay as they are while the PLL runs\n",
        " in main: 0x0000FFFF to GPIOA+0x0C: GPIOA's clock is off: APB2ENR IOPAEN is clear\n"}},
  });
  EXPECT_EQ(run_sim("run " + test_image("Misbehave_ignored_writes")).errors.find("ignored"), std::string::npos);
}

// A firmware that runs for ever by design passes a run of a set time; the
// same run without it stops when the link has been quiet, short of idle.
TEST(RunCommand, ARunForASetTimePassesWhenItGetsThere) {
  expect_cases({
      {"a blink, for a second",
       test_image("Pins_blink") + " --no-module --run-for 1s",
       0,
       {"stopped at 1000.000 ms: time limit reached"}},
      {"a blink, to --until",
       test_image("Pins_blink") + " --no-module --until 500",
       3,
       {"stopped at 500.000 ms: time limit reached", "the firmware did not reach its idle loop"}},
      {"a firmware the watchdog resets, which then idles",
       test_image("Pins_iwdg") + " --no-module --run-for 100ms",
       0,
       {"stopped at 74.1", "the firmware is idle", "the chip was reset at 72.1",
        "by the independent watchdog: the firmware stopped reloading it"}},
  });
}

// The waveform holds the link's lines by their names and each pin the
// firmware drives or configures, or that --drive holds, by its own.
TEST(RunCommand, TheWaveformRecordsEveryPinInUse) {
  const std::filesystem::path directory = process_directory("run_command_test");
  const CommandResult result =
      run_sim("run " + test_image("Pins_exti") + " --no-module --run-for 30ms --drive PA0=1@5ms,0@6ms --vcd pins.vcd",
              directory);
  ASSERT_EQ(result.status, 0) << result.errors;
  std::ifstream file(directory / "pins.vcd");
  const std::string vcd((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  for (const char* declared :
       {" ! SCL $end", " \" SDA $end", " # BUSY $end", " % PA0 $end", " & PB1 $end", " ' PC13 $end"})
    EXPECT_NE(vcd.find(declared), std::string::npos) << declared;
  EXPECT_EQ(vcd.find("PB10"), std::string::npos) << "the link's pins keep their line names";
  // the press at 5 ms and the LED's toggle in the handler just after it
  EXPECT_NE(vcd.find("#5000000\n1%\n#5000"), std::string::npos);
  EXPECT_NE(vcd.find("1'"), std::string::npos);
  const CommandResult decoded = run_sim("decode pins.vcd", directory);
  EXPECT_EQ(decoded.status, 0) << decoded.errors;
}

// What a USART sends goes to its file byte for byte, what --serial-in holds
// reaches its RX; a USART that sends nothing leaves its file empty.
TEST(RunCommand, SerialFilesHoldTheBytesEachUsartSends) {
  const std::filesystem::path directory = process_directory("run_command_serial");
  std::ofstream(directory / "typed.txt") << "echo";
  const CommandResult result = run_sim("run " + test_image("Peripherals_usart_interrupts") +
                                           " --no-module --serial sent.txt --serial USART2=quiet.txt"
                                           " --serial-in USART1=typed.txt",
                                       directory);
  ASSERT_EQ(result.status, 0) << result.errors;
  const auto contents = [&](const char* name) {
    std::ifstream file(directory / name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  };
  EXPECT_EQ(contents("sent.txt"), "Interrupts!\r\nECHO");
  EXPECT_TRUE(std::filesystem::exists(directory / "quiet.txt"));
  EXPECT_EQ(contents("quiet.txt"), "");
}

// The peak resident memory of one `vistrel-sim` run, in KiB, its output
// dropped.
long peak_kib(const std::vector<std::string>& arguments) {
  std::vector<std::string> words = {VISTREL_SIM};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  EXPECT_EQ(posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  rusage usage{};
  EXPECT_EQ(wait4(child, &status, 0, &usage), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  return usage.ru_maxrss;
}

// An endless input costs no more memory than an empty one: the bytes are
// read as the receiver takes them.
TEST(SerialIn, AnEndlessInputIsReadAsTheLineTakesIt) {
  const auto run = [](const char* input) {
    return peak_kib(
        {"run", test_image("Peripherals_usart_interrupts"), "--no-module", "--run-for", "100ms", "--serial-in", input});
  };
  EXPECT_LT(run("/dev/zero"), run("/dev/null") + 16 * 1024);
}

// A file longer than the buffer it is read through gives every byte in order.
TEST(SerialIn, ARegularFileGivesItsBytesInOrder) {
  const std::filesystem::path path = process_directory("serial_in_file") / "bytes";
  std::string bytes;
  for (int i = 0; i < 10'000; ++i) bytes += static_cast<char>(i * 7 % 251);
  std::ofstream(path, std::ios::binary) << bytes;
  cli::SerialInput input("--serial-in", path.string());
  std::string read;
  while (const auto byte = input.next_byte()) read += static_cast<char>(*byte);
  EXPECT_EQ(read, bytes);
  EXPECT_TRUE(input.ended());
}

// A FIFO whose writer stays open neither keeps the run from starting nor
// from ending by its own rule; what it holds reaches RX.
TEST(SerialIn, AFifoIsReadWithoutWaitingForItsWriter) {
  const std::filesystem::path directory = process_directory("serial_in_fifo");
  ASSERT_EQ(::mkfifo((directory / "typed").c_str(), 0600), 0);
  const int writer = ::open((directory / "typed").c_str(), O_RDWR);  // a writer that never closes
  ASSERT_GE(writer, 0);
  ASSERT_EQ(::write(writer, "echo", 4), 4);
  // timeout: a run that waits for the writer to close fails instead of hanging the test
  const CommandResult result =
      run_shell("timeout 60 " VISTREL_SIM " run " + test_image("Peripherals_usart_interrupts") +
                    " --no-module --run-for 100ms --serial sent.txt --serial-in typed",
                directory);
  ::close(writer);
  EXPECT_EQ(result.status, 0) << result.errors;
  std::ifstream file(directory / "sent.txt", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "Interrupts!\r\nECHO");
}

// Bytes a FIFO gives after RX fell idle still arrive: the line is looked at
// again while the receiver is on, and the sleeping core wakes for them. The
// run is long in emulated time and ends by the stop rule once the last echo
// is sent, however long the host took to write it.
TEST(SerialIn, AFifoGivesBytesAfterTheLineFellIdle) {
  const std::filesystem::path directory = process_directory("serial_in_fifo_later");
  ASSERT_EQ(::mkfifo((directory / "typed").c_str(), 0600), 0);
  const int writer = ::open((directory / "typed").c_str(), O_RDWR);  // a writer that stays between the two writes
  ASSERT_GE(writer, 0);
  ASSERT_EQ(::write(writer, "ab", 2), 2);
  const CommandResult result =
      run_shell("timeout 60 " VISTREL_SIM " run " + test_image("Peripherals_usart_interrupts") +
                    " --no-module --run-for 86400s --fail-serial CD --serial sent.txt"
                    " --serial-in typed & sleep 0.3; printf cd > typed; wait $!",
                directory);
  ::close(writer);
  EXPECT_EQ(result.status, 4) << result.errors;
  EXPECT_NE(result.errors.find("--fail-serial 'CD' was sent"), std::string::npos) << result.errors;
  std::ifstream file(directory / "sent.txt", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "Interrupts!\r\nABCD");
}

// The emulated time, in us, of the first "USART1: ECHO" line of a run's
// frame log; -1 when there is none.
double echo_time(const std::string& log) {
  std::smatch found;
  if (!std::regex_search(log, found, std::regex(R"(([0-9.]+) us  USART1: ECHO)"))) return -1;
  return std::stod(found[1].str());
}

// FILE@TIME keeps RX idle until emulated TIME: the echo image, asleep once
// it greeted, wakes then and echoes the first byte a frame later. A TIME
// before the receiver is on changes nothing.
TEST(SerialIn, AStartTimeHoldsTheLineIdleUntilThen) {
  const std::filesystem::path directory = process_directory("serial_in_start");
  std::ofstream(directory / "typed.txt") << "echo";
  const auto run = [&](const std::string& input) {
    const CommandResult result = run_sim("run " + test_image("Peripherals_usart_interrupts") +
                                             " --no-module --run-for 3s --frames - --serial-in " + input,
                                         directory);
    EXPECT_EQ(result.status, 0) << result.errors;
    return echo_time(result.output);
  };
  const double at_once = run("typed.txt");
  ASSERT_GT(at_once, 2000);  // after the greeting, once the receiver is on
  const struct {
    const char* input;
    double from_us;  // the hold's end, or 0 for none after the receiver is on
  } cases[] = {
      {"typed.txt@50ms", 50'000},
      {"USART1=typed.txt@1s", 1'000'000},
      {"typed.txt@2.5s", 2'500'000},
      {"typed.txt@100us", 0},
      {"typed.txt@0", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const double echoed = run(c.input);
    if (c.from_us == 0) {
      EXPECT_EQ(echoed, at_once);
    } else {
      // the byte's frame in from TIME on, then the echo's frame out: two
      // frames of 87 us at 115200 baud and the handler's few instructions
      EXPECT_GE(echoed, c.from_us);
      EXPECT_LT(echoed, c.from_us + 250);
    }
  }
}

// "-" feeds standard input to RX as it comes; a pipe's end is no end of
// the run, the stop rule is.
TEST(SerialIn, StandardInputIsFedAsItComes) {
  const CommandResult result =
      run_shell("printf ab | timeout 60 " VISTREL_SIM " run " + test_image("Peripherals_usart_interrupts") +
                " --no-module --run-for 86400s --fail-serial AB --serial-in USART1=-");
  EXPECT_EQ(result.status, 4) << result.errors;
  EXPECT_NE(result.errors.find("--fail-serial 'AB' was sent"), std::string::npos) << result.errors;
}

TEST(SerialIn, AnInputThatCannotBeReadIsRefusedBeforeTheRun) {
  const std::filesystem::path directory = process_directory("serial_in_bad");
  std::filesystem::create_directory(directory / "folder");
  std::ofstream(directory / "plain") << "x";
  const std::string run = test_image("Peripherals_usart_interrupts") + " --no-module --serial-in ";
  expect_cases(
      {
          {"a directory", run + "folder", 2, {"--serial-in folder: cannot be read: it is a directory"}},
          {"another USART's directory",
           run + "USART2=folder",
           2,
           {"--serial-in folder: cannot be read: it is a directory"}},
          {"a file that is not there", run + "missing", 2, {"--serial-in missing: cannot be read: No such file"}},
          {"a path through a regular file",
           run + "plain/x",
           2,
           {"--serial-in plain/x: cannot be read: Not a directory"}},
          {"a file whose reads fail",
           run + "/proc/self/mem",
           2,
           {"--serial-in /proc/self/mem: cannot be read: Input/output error"}},
          {"standard input for two",
           run + "- --serial-in USART2=-",
           2,
           {"--serial-in -: standard input can feed only one --serial-in"}},
      },
      directory);
}

// An output that fails to write, even one written as the run goes such as
// --serial, keeps every other output from being put in place.
TEST(RunCommand, AFailedOutputLeavesNoneInPlace) {
  const std::filesystem::path directory = process_directory("run_command_outputs");
  const struct {
    const char* option;
    const char* file;
  } outputs[] = {{"--frames", "frames.txt"},
                 {"--vcd", "lines.vcd"},
                 {"--png", "screen.png"},
                 {"--serial", "sent.txt"},
                 {"--update-expected --expect-png", "golden.png"}};
  for (const auto& failing : outputs) {
    SCOPED_TRACE(failing.option);
    for (const auto& entry : std::filesystem::directory_iterator(directory)) std::filesystem::remove_all(entry);
    std::string arguments = "run " + test_image("Clock") + " --run-for 1100ms";
    for (const auto& output : outputs)
      arguments += std::string(" ") + output.option + " " + (&output == &failing ? "/dev/full" : output.file);
    const CommandResult result = run_sim(arguments, directory);
    EXPECT_EQ(result.status, 2) << result.errors;
    EXPECT_NE(result.errors.find("/dev/full: cannot write the"), std::string::npos) << result.errors;
    EXPECT_EQ(result.errors.find("wrote"), std::string::npos) << result.errors;
    for (const auto& output : outputs) EXPECT_FALSE(std::filesystem::exists(directory / output.file)) << output.file;
    EXPECT_TRUE(std::filesystem::is_empty(directory)) << "a temporary was left";
  }
}

// Standard output and standard error in one file, as a CI log takes them:
// the reports come after the frame log, each line of either whole.
TEST(RunCommand, BothStreamsInOneFileKeepEveryLineWhole) {
  const std::filesystem::path directory = process_directory("run_command_log");
  const std::string frame_line = R"(^ *[0-9]+\.[0-9]{3} us  ([0-9A-F]{2}( [0-9A-F]{2})*|(module|link|USART1): .*)$)";
  const std::string report = "^vistrel-sim: .*$", picture = "^(\u250C|\u2502|\u2514).*$";
  const struct {
    const char* name;
    std::string command;
  } cases[] = {{"a hundred frames", "run " + test_image("Counter")},
               {"the module's notes and a fault", "run " + test_image("Bitmaps")},
               {"serial lines and a failed check", "run " + test_image("Clock") + " --expect-serial 'up 00:00:99'"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    run_shell(std::string(VISTREL_SIM " ") + c.command + " > log 2>&1", directory);
    std::ifstream log(directory / "log");
    std::size_t frames = 0, reports = 0;
    bool reported = false;
    for (std::string line; std::getline(log, line);) {
      if (std::regex_match(line, std::regex(frame_line))) {
        EXPECT_FALSE(reported) << "a frame line after the reports: " << line;
        ++frames;
      } else if (std::regex_match(line, std::regex(report))) {
        reported = true;
        ++reports;
      } else {
        EXPECT_TRUE(std::regex_match(line, std::regex(picture))) << line;
      }
    }
    EXPECT_GT(frames, 10u);
    EXPECT_GT(reports, 0u);
  }
}

// Each number an option takes is decimal, in the option's range, and above 0
// where 0 would mean nothing; anything else is refused before the run,
// naming the option and the value. The link's pins are those it is on.
TEST(RunCommand, NumbersOutOfRangeOrNotDecimalAreRefusedNamingOptionAndValue) {
  const std::filesystem::path directory = process_directory("run_command_numbers");
  ASSERT_EQ(run_sim("run " + test_image("Vistrel") + " --vcd demo.vcd", directory).status, 0);
  const std::string run = "run " + test_image("Vistrel") + " ", decode = "decode demo.vcd ";
  const struct {
    std::string command;
    const char* option;
    const char* value;
  } refused[] = {
      {run + "--until 0x10", "--until", "0x10"},
      {run + "--until 1e-30", "--until", "1e-30"},
      {run + "--until ' 5'", "--until", " 5"},
      {run + "--until 1e400", "--until", "1e400"},
      {run + "--quiet 0x10", "--quiet", "0x10"},
      {run + "--quiet 1e-30", "--quiet", "1e-30"},
      {run + "--run-for 0", "--run-for", "0"},
      {run + "--run-for 0ms", "--run-for", "0ms"},
      {run + "--run-for 1e-30ms", "--run-for", "1e-30ms"},
      {run + "--run-for 0x10ms", "--run-for", "0x10ms"},
      {run + "--run-for infms", "--run-for", "infms"},
      {run + "--hse-startup-us 0x10", "--hse-startup-us", "0x10"},
      {run + "--hse-startup-us 1e-30", "--hse-startup-us", "1e-30"},
      {run + "--gdb 0x10 --gdb-timeout 1", "--gdb", "0x10"},
      {run + "--gdb -1", "--gdb", "-1"},
      {run + "--gdb 65536", "--gdb", "65536"},
      {run + "--gdb 80.5", "--gdb", "80.5"},
      {run + "--gdb-timeout 0x1 --gdb 0", "--gdb-timeout", "0x1"},
      {run + "--gdb-timeout 0.0001 --gdb 0", "--gdb-timeout", "0.0001"},
      {run + "--scale 0x10", "--scale", "0x10"},
      {run + "--scale 1.5", "--scale", "1.5"},
      {run + "--scale 0", "--scale", "0"},
      {run + "--scale 33", "--scale", "33"},
      {run + "--speed 0x10 --live", "--speed", "0x10"},
      {run + "--speed 0 --live", "--speed", "0"},
      {run + "--drive PA0=1@0x10ms", "--drive", "0x10ms"},
      {run + "--drive PA0=1@1e-30ms", "--drive", "1e-30ms"},
      {run + "--drive PA01=1@0ms", "--drive", "PA01"},
      {run + "--adc PA1=0x1", "--adc", "0x1"},
      {run + "--adc PA1=1@0x10ms", "--adc", "0x10ms"},
      {run + "--timing glyph=0x10us", "--timing", "glyph=0x10us"},
      {run + "--serial-in x@0x10ms", "--serial-in", "x@0x10ms"},
      {run + "--serial-in x@-1ms", "--serial-in", "-1ms"},
      {run + "--serial-in USART2=x@1e-30ms", "--serial-in", "1e-30ms"},
      {run + "--serial-in x@2days", "--serial-in", "2days"},
      {run + "--serial-in x@", "--serial-in", "x@"},
      {run + "--serial-in @1s", "--serial-in", "@1s"},
      {run + "--timing glyph=1e-30us", "--timing", "glyph=1e-30us"},
      {run + "--drive PB10=0@0ms", "--drive", "PB10=0@0ms"},
      {run + "--drive PA5=0@0ms --link SCL=PA5,SDA=PA6,BUSY=PA7", "--drive", "PA5=0@0ms"},
      {"run " + test_image("VistrelOtherPins") + " --drive PB15=0@0ms", "--drive", "PB15=0@0ms"},
      {decode + "--max-samples -1", "--max-samples", "-1"},
      {decode + "--max-samples 0", "--max-samples", "0"},
      {decode + "--max-samples 0x10", "--max-samples", "0x10"},
      {decode + "--max-samples 18446744073709551616", "--max-samples", "18446744073709551616"},
      {decode + "--max-samples 1e9", "--max-samples", "1e9"},
      {decode + "--half-period 0x10", "--half-period", "0x10"},
      {decode + "--half-period 1e-30", "--half-period", "1e-30"},
      {decode + "--scale 0x2", "--scale", "0x2"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.command);
    const CommandResult result = run_sim(c.command, directory);
    EXPECT_EQ(result.status, 2) << result.errors;
    EXPECT_NE(result.errors.find(c.option), std::string::npos) << result.errors;
    const std::string value = c.value;
    EXPECT_TRUE(result.errors.find("'" + value + "'") != std::string::npos ||
                result.errors.find(" " + value + ":") != std::string::npos)
        << result.errors;
    EXPECT_EQ(result.errors.find("frames"), std::string::npos) << "it went ahead";
  }
  // and what is in range, however written in decimal, is taken
  const struct {
    std::string command;
    int status;
  } taken[] = {
      {run + "--until .5", 3},
      {run + "--run-for 1.5e3ms", 0},
      {run + "--hse-startup-us 0", 0},
      {run + "--drive PB10=0@0ms --link SCL=PA5,SDA=PA6,BUSY=PA7 --quiet 100", 3},
      {"run " + test_image("VistrelOtherPins") + " --drive PB10=0@2s", 0},
      {decode + "--max-samples 18446744073709551615 --half-period 0.5 --scale 2", 0},
  };
  for (const auto& c : taken) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(run_sim(c.command, directory).status, c.status);
  }
}

TEST(RunCommand, BadOptionValuesAreRefusedAsBadInput) {
  for (const char* option : {"--until 1e300",
                             "--until nan",
                             "--until -1",
                             "--until 0",
                             "--until 5ms",
                             "--quiet nan",
                             "--quiet inf",
                             "--ram random",
                             "--hse-startup-us -1",
                             "--hse-startup-us nan",
                             "--hse-startup-us 1e300",
                             "--no-such-option",
                             "--run-for 5parsecs",
                             "--run-for -1ms",
                             "--run-for 2days",
                             "--run-for 1s --until 5",
                             "--drive PA0",
                             "--drive PA0=1",
                             "--drive PA0=2@0ms",
                             "--drive PA0=1@5ms,0@5ms",
                             "--drive PA0=1@5ms,0@1ms",
                             "--drive PC0=1@0ms",
                             "--drive PA16=1@0ms",
                             "--drive PB7=1@0ms",
                             "--drive PB10=0@0ms",
                             "--drive QA0=1@0ms",
                             "--drive PA0=1@0ms --drive PA0=0@1ms"}) {
    SCOPED_TRACE(option);
    const CommandResult result = run_sim("run " + test_image("Vistrel") + " " + option);
    EXPECT_EQ(result.status, 2) << result.errors;
    EXPECT_EQ(result.errors.find("frames"), std::string::npos) << "the run went ahead";
  }
  for (const char* option : {"--half-period nan", "--half-period 1e300", "--half-period -50"}) {
    SCOPED_TRACE(option);
    EXPECT_EQ(run_sim(std::string("decode /nonexistent.vcd ") + option).status, 2);
  }
  EXPECT_EQ(run_sim("run --help").status, 0);
}

}  // namespace
}  // namespace vistrel::test
