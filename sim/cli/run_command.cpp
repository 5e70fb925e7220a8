#include "run_command.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <span>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "board/serial_source.h"
#include "gdb/server.h"
#include "link/link_pins.h"
#include "link/pin_recorder.h"
#include "live_screen.h"
#include "log_output.h"
#include "output_file.h"
#include "rig/rig.h"
#include "serial_checks.h"
#include "serial_console.h"
#include "serial_input.h"
#include "terminal_text.h"

namespace vistrel::cli {

namespace {

board::Picoseconds from_ms(double ms) { return static_cast<board::Picoseconds>(ms * board::kPicosPerMilli); }

// printf's text, as a string.
template <typename... Values>
std::string printed(const char* format, Values... values) {
  std::string text(static_cast<std::size_t>(std::max(std::snprintf(nullptr, 0, format, values...), 0)), '\0');
  std::snprintf(text.data(), text.size() + 1, format, values...);
  return text;
}

// Each place that wrote what the chip ignored, with when it first did.
void report_ignored_writes(const board::Board& board, std::ostream& report) {
  const board::IgnoredWriteLog& log = board.ignored_writes();
  if (log.listed().empty()) report << "vistrel-sim: the chip ignored no write\n";
  for (const board::IgnoredWrite& write : log.listed()) {
    const std::string place = write.pc == board::kByDebugger ? "by the debugger" : board.where(write.pc);
    report << printed("vistrel-sim: ignored write at %.3f ms, %s: 0x%08X to %s: %s",
                      board::to_micros(write.time) / 1000.0, place.c_str(), write.value,
                      board.register_name(write.address).c_str(), write.why.c_str());
    if (write.count > 1) report << printed(" (%llu times)", static_cast<unsigned long long>(write.count));
    report << '\n';
  }
  if (log.unlisted() != 0)
    report << printed("vistrel-sim: and %llu ignored writes from further places\n",
                      static_cast<unsigned long long>(log.unlisted()));
}

// The raw bytes one USART, or ITM port 0, sends, into a file.
struct SerialFile : rig::SerialSink {
  int usart;
  OutputFile& file;
  SerialFile(int n, OutputFile& output) : usart(n), file(output) {}
  void serial_byte(int from, std::uint8_t byte, board::Picoseconds) override {
    if (from == usart) file.stream().put(static_cast<char>(byte));
  }
};

// The ITM's packets as the SWO pin carries them, into a file.
struct SwoFile : rig::SwoSink {
  OutputFile& file;
  explicit SwoFile(OutputFile& output) : file(output) {}
  void swo_bytes(std::span<const std::uint8_t> bytes, board::Picoseconds) override {
    file.stream().write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
};

const char* describe(board::ResetCause cause) {
  switch (cause) {
    case board::ResetCause::PowerOn:
      return "power-on";
    case board::ResetCause::Software:
      return "the firmware's reset request (AIRCR.SYSRESETREQ)";
    case board::ResetCause::IndependentWatchdog:
      return "the independent watchdog: the firmware stopped reloading it";
    case board::ResetCause::WindowWatchdog:
      return "the window watchdog";
  }
  return "?";
}

// The link's lines, wherever --link or the image's record put them, are the
// firmware's and the module's to drive.
void refuse_driving_the_link(const std::vector<PinDrive>& drives, const link::LinkPins& link) {
  const std::pair<const char*, link::Pin> lines[] = {{"SCL", link.clock}, {"SDA", link.data}, {"BUSY", link.busy}};
  for (const PinDrive& drive : drives)
    for (const auto& [line, pin] : lines)
      if (drive.pin.port == pin.port && drive.pin.number == pin.pin)
        throw std::runtime_error("--drive " + drive.text + ": " + pin_name(drive.pin) + " carries the display link's " +
                                 line + ", which the firmware and the module drive");
}

// The --drive schedules on their pins, and in the waveform.
std::vector<std::unique_ptr<ScheduledPin>> drive_pins(const std::vector<PinDrive>& drives, board::Board& board,
                                                      link::PinRecorder* recorder) {
  std::vector<std::unique_ptr<ScheduledPin>> drivers;
  for (const PinDrive& drive : drives) {
    drivers.push_back(std::make_unique<ScheduledPin>(drive.steps));
    board.drive_pin(drive.pin.port, drive.pin.number, drivers.back().get());
    if (!recorder) continue;
    // a pin let go shows 0 in the recording, as an input nothing holds reads
    for (const DriveStep& step : drive.steps)
      recorder->driven(drive.pin, pin_name(drive.pin), step.from, step.level.value_or(false));
  }
  return drivers;
}

// The process ends once a run's outputs are written and closed: the board,
// the emulator and the module are left for the operating system to free, a
// tenth of a short run spent for nothing otherwise.
[[noreturn]] void end_process(int status) {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  std::_Exit(status);
}

// The --part parts on their buses, their files read before the run starts.
std::vector<std::unique_ptr<rig::Part>> attach_parts(const std::vector<rig::PartRequest>& requests, rig::Rig& rig) {
  std::vector<std::unique_ptr<rig::Part>> parts;
  for (const rig::PartRequest& request : requests) {
    parts.push_back(rig::make_part(request));
    try {
      parts.back()->load();
      if (rig::I2cTarget* target = parts.back()->i2c_target()) rig.i2c(request.bus_number).attach(*target);
      if (rig::SpiTarget* target = parts.back()->spi_target()) rig.spi(request.bus_number).attach(*target);
    } catch (const std::exception& error) {
      throw std::runtime_error("--part " + request.text + ": " + error.what());
    }
  }
  return parts;
}

int exit_status(rig::RunEnd end, bool faults, bool expected, bool idle) {
  if (end == rig::RunEnd::Fault || faults) return kExitFault;
  if (!expected) return kExitCheck;
  return idle ? kExitClean : kExitNotIdle;
}

// One run from power-on; under the debugger when there is one.
int run_once(const RunSettings& settings, gdb::Server* debugger) {
  std::vector<std::unique_ptr<SerialInput>> serial_inputs;
  for (const UsartFile& in : settings.serial.inputs)
    serial_inputs.push_back(std::make_unique<SerialInput>("--serial-in", in.path));
  const board::ElfImage image = board::ElfImage::load(settings.image);
  rig::RigOptions options;
  options.board.hse_starts = !settings.no_crystal;
  options.board.exact = settings.exact;
  options.board.hse_startup = static_cast<board::Picoseconds>(settings.hse_startup_us * board::kPicosPerMicro);
  options.board.ram = settings.ram == "zero" ? board::RamAtPowerOn::Zero : board::RamAtPowerOn::Pattern;
  options.module_present = !settings.no_module;
  options.busy_at_reset = settings.no_module;
  if (!settings.link.empty()) options.link = link::parse_link_pins(settings.link);
  rig::Rig rig(image, options);
  refuse_driving_the_link(settings.drives, rig.link_pins());
  Outputs outputs;
  ProfileOutputs profile(settings.profile, rig.board(), outputs);
  Screen screen(settings.screen, settings.no_module ? nullptr : &rig.busy(), outputs);

  LogOutput output(settings.frames, outputs);
  view::FrameLog& log = output.log();
  const std::unique_ptr<LiveScreen> live =
      settings.live ? live_screen_on_stdout(screen.module(), settings.speed, screen.picture_form()) : nullptr;
  link::FrameFanout frames;
  if (live) frames.add(live->before_log());
  frames.add(log);
  if (!settings.no_module) {
    frames.add(screen.module());
    screen.module().set_log(&log);
  }
  if (live) frames.add(live->after_module());
  Expectations expect(settings.expect, screen.module(), frames, outputs, [&rig] { rig.board().stop(); });
  rig.add_frame_sink(expect);
  if (live) live->start();

  SerialConsole console([&](int usart, board::Picoseconds time, const std::string& text) {
    if (!live || !live->serial_line(usart, time, text)) log.serial_line(usart, time, text);
  });
  SerialChecks serial_checks(settings.serial.expect_texts, settings.serial.fail_texts, [&rig] { rig.board().stop(); });
  std::vector<std::unique_ptr<SerialFile>> serial_files;
  for (const UsartFile& out : settings.serial.outputs)
    serial_files.push_back(std::make_unique<SerialFile>(out.usart, outputs.add(out.path)));
  for (int usart = 1; usart <= 3; ++usart) {
    rig.serial(usart).add_sink(console);
    rig.serial(usart).add_sink(serial_checks);
    for (const auto& file : serial_files) rig.serial(usart).add_sink(*file);
  }
  for (std::size_t i = 0; i < serial_inputs.size(); ++i)
    rig.serial(settings.serial.inputs[i].usart).add_source(*serial_inputs[i], settings.serial.inputs[i].start);
  rig.swo().add_text_sink(console);
  rig.swo().add_text_sink(serial_checks);
  std::unique_ptr<SwoFile> swo_file;
  if (!settings.serial.swo.empty()) {
    swo_file = std::make_unique<SwoFile>(named_output(outputs, "--swo", settings.serial.swo));
    rig.swo().add_sink(*swo_file);
  }
  std::unique_ptr<SerialFile> swo_text;
  if (!settings.serial.swo_text.empty()) {
    swo_text =
        std::make_unique<SerialFile>(board::kItmPort0, named_output(outputs, "--swo-text", settings.serial.swo_text));
    rig.swo().add_text_sink(*swo_text);
  }
  std::vector<std::unique_ptr<rig::AnalogSchedule>> analog;
  for (const AnalogInput& input : settings.serial.analog) {
    analog.push_back(std::make_unique<rig::AnalogSchedule>(input.steps));
    rig.board().drive_analog(input.port, input.pin, analog.back().get());
  }

  const auto parts = attach_parts(settings.parts, rig);

  OutputFile* vcd_file = nullptr;
  std::unique_ptr<link::PinRecorder> vcd;
  if (!settings.vcd.empty()) {
    vcd_file = &outputs.add(settings.vcd);
    vcd = std::make_unique<link::PinRecorder>(rig.board(), rig.link_pins(), false, false, rig.busy().reported_level());
    rig.add_line_sink(*vcd);
  }
  OutputFile* flash_file = settings.flash_out.empty() ? nullptr : &outputs.add(settings.flash_out);
  const auto drivers = drive_pins(settings.drives, rig.board(), vcd.get());

  // a run for a set time goes on however quiet the link is
  const bool timed = settings.run_for > 0;
  const board::Picoseconds until = timed ? settings.run_for : from_ms(settings.until_ms);
  const board::Picoseconds quiet = timed ? settings.run_for : from_ms(settings.quiet_ms);
  const rig::RunEnd end =
      debugger ? debugger->serve(rig, until, quiet,
                                 [&expect] { return expect.stopped() ? expect.why_stopped() : std::string(); })
               : rig.run(until, quiet);
  if (debugger && debugger->reset_requested()) {
    std::cout.flush();  // the line follows every line of the log, whatever standard output is
    std::fprintf(stderr, "vistrel-sim: the debugger reset the board at %.3f ms\n",
                 board::to_micros(rig.board().now()) / 1000.0);
    return kExitClean;
  }
  rig.finish();
  for (const auto& input : serial_inputs)
    if (!input->error().empty()) throw std::runtime_error(input->error());
  for (const auto& part : parts) part->save();
  console.finish();
  if (live) live->finish();
  if (vcd) vcd->write(vcd_file->stream(), rig.board().now());
  if (flash_file) {
    const std::vector<std::uint8_t>& flash = rig.board().flash();
    flash_file->stream().write(reinterpret_cast<const char*>(flash.data()), static_cast<std::streamsize>(flash.size()));
  }

  // a screen without a text the firmware sent is no result: no report of it
  screen.module().throw_font_error();
  // The reports, whole, before the last picture: on a terminal the live
  // screen fits its console below them.
  std::ostringstream report;
  for (const board::FirmwareFault& fault : rig.board().faults())
    report << "vistrel-sim: firmware fault " << rig.board().describe(fault) << '\n';
  // where the run ended, whatever a debugger wrote to the PC after that
  const std::uint32_t end_pc = debugger && debugger->end_pc() ? *debugger->end_pc() : rig.board().pc();
  report << printed("vistrel-sim: %zu frames, %zu bytes; stopped at %.3f ms: %s at %s\n", log.frames(), log.bytes(),
                    board::to_micros(rig.board().now()) / 1000.0,
                    expect.stopped()          ? expect.why_stopped().c_str()
                    : serial_checks.stopped() ? serial_checks.why_stopped().c_str()
                                              : rig::describe(end),
                    rig.board().where(end_pc).c_str());
  for (const board::ChipReset& reset : rig.board().resets())
    report << printed("vistrel-sim: the chip was reset at %.3f ms by %s\n", board::to_micros(reset.time) / 1000.0,
                      describe(reset.cause));
  if (const std::uint64_t more = rig.board().reset_count() - rig.board().resets().size(); more != 0)
    report << printed("vistrel-sim: and %llu times more after those\n", static_cast<unsigned long long>(more));
  if (settings.report_ignored_writes) report_ignored_writes(rig.board(), report);
  const bool idle = end == rig::RunEnd::Idle || (timed && end == rig::RunEnd::TimeLimit);
  if (!idle && end != rig::RunEnd::Fault && !expect.stopped() && !serial_checks.stopped())
    report << "vistrel-sim: the firmware did not reach its idle loop: " << rig.waiting() << '\n';
  const bool faults = !rig.board().faults().empty() || log.faults() != 0 || log.notes() != 0;
  const bool stacks_held = profile.finish(report);
  const bool serial_held = serial_checks.hold(report);
  const bool passed = exit_status(end, faults, serial_held && stacks_held, idle) == kExitClean;
  const bool expected =
      expect.hold(screen.module().shown(), screen.module().state().brightness, settings.screen.scale, passed, report) &&
      serial_held && stacks_held;

  // the reports follow every line of the log: with both streams in one
  // file, none lands inside a line still buffered
  std::cout.flush();
  // on a terminal, a report wider than it is broken between words
  const TerminalRoom errors = room_of(STDERR_FILENO);
  const std::string reported =
      errors.terminal && errors.columns ? wrap_at_spaces(report.str(), *errors.columns) : report.str();
  std::cerr << reported << std::flush;
  screen.show(std::cout);
  if (live) std::cout << live->console(reported) << std::flush;
  try {
    outputs.commit();
  } catch (const std::exception&) {
    expect.report_update(false, std::cerr);
    throw;
  }
  expect.report_update(true, std::cerr);
  const int status = exit_status(end, faults, expected, idle);
  if (settings.end_process && !debugger && !live) end_process(status);
  return status;
}

}  // namespace

int run_command(const RunSettings& settings) {
  std::vector<CommandFile> inputs = {{"the image", settings.image}},
                           outputs = {{"--frames", settings.frames}, {"--vcd", settings.vcd}};
  outputs.push_back({"--flash-out", settings.flash_out});
  add_expectation_files(settings.expect, inputs, outputs);
  for (const UsartFile& out : settings.serial.outputs) outputs.push_back({"--serial", out.path});
  bool standard_input = false;
  for (const UsartFile& in : settings.serial.inputs) {
    if (in.path != SerialInput::kStandardInput) {
      inputs.push_back({"--serial-in", in.path});
    } else if (std::exchange(standard_input, true)) {
      throw std::runtime_error("--serial-in " + std::string(SerialInput::kStandardInput) +
                               ": standard input can feed only one --serial-in");
    }
  }
  outputs.push_back({"--swo", settings.serial.swo});
  outputs.push_back({"--swo-text", settings.serial.swo_text});
  outputs.push_back({"--profile", settings.profile.callgrind});
  outputs.push_back({"--coverage", settings.profile.coverage});
  check_command_files(inputs, outputs, settings.screen);
  if (settings.gdb_port < 0) return run_once(settings, nullptr);
  gdb::Server debugger(settings.gdb_address, settings.gdb_port,
                       settings.gdb_timeout_s < 0 ? -1 : static_cast<int>(settings.gdb_timeout_s * 1000));
  if (debugger.beyond_loopback())
    std::cerr << "vistrel-sim: warning: the GDB server listens on " << debugger.where()
              << ", beyond this machine: whoever reaches it can drive the board and rewrite its memory\n";
  std::cerr << "vistrel-sim: waiting for GDB on " << debugger.where() << '\n';
  for (;;) {
    const int status = run_once(settings, &debugger);
    if (!debugger.reset_requested()) return status;
  }
}

}  // namespace vistrel::cli
