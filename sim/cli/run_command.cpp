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
#include "board_settings.h"
#include "can_log.h"
#include "gdb/server.h"
#include "link/link_pins.h"
#include "link/pin_recorder.h"
#include "live_run.h"
#include "live_screen.h"
#include "log_output.h"
#include "output_file.h"
#include "rig/board_parts.h"
#include "rig/rig.h"
#include "scenario_run.h"
#include "serial_checks.h"
#include "serial_console.h"
#include "serial_input.h"
#include "terminal_text.h"
#include "web/live_page.h"
#include "web/web_server.h"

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

// Every frame on the CAN bus, a line each, into a file.
struct CanFile : rig::CanSink {
  OutputFile& file;
  explicit CanFile(OutputFile& output) : file(output) {}
  void can_frame(const board::CanFrame& frame, board::Picoseconds start) override {
    file.stream() << can_log_line(frame, start) << '\n';
  }
};

// What the host on the USB port did, into the frame log.
struct UsbLogLines : rig::UsbLog {
  view::FrameLog& log;
  explicit UsbLogLines(view::FrameLog& frame_log) : log(frame_log) {}
  void usb_event(board::Picoseconds time, const std::string& text) override { log.usb_event(time, text); }
};

bool names_usb(const std::vector<UsartFile>& files) {
  return std::any_of(files.begin(), files.end(), [](const UsartFile& file) { return file.usart == board::kUsbPort; });
}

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
        throw std::runtime_error(drive.named + ": " + board::pin_name(drive.pin) + " carries the display link's " +
                                 line + ", which the firmware and the module drive");
}

// The board file's buttons, switches and analog inputs are not on the link
// either.
void refuse_parts_on_the_link(const std::vector<rig::PinPart>& parts, const link::LinkPins& link) {
  for (const rig::PinPart& part : parts)
    for (const link::Pin pin : {link.clock, link.data, link.busy})
      if (part.kind != rig::PinPart::Kind::Led && part.pin == board::Pin{pin.port, pin.pin})
        throw std::runtime_error(part.where + ": " + board::pin_name(part.pin) +
                                 " carries the display link, which the firmware and the module drive");
}

// The bus parts a board file names, by their ids.
std::vector<std::pair<std::string, rig::Part*>> parts_by_id(const std::vector<rig::PartRequest>& requests,
                                                            const std::vector<std::unique_ptr<rig::Part>>& parts) {
  std::vector<std::pair<std::string, rig::Part*>> named;
  for (std::size_t i = 0; i < requests.size(); ++i)
    if (!requests[i].id.empty()) named.emplace_back(requests[i].id, parts[i].get());
  return named;
}

// The bus parts a board file names, with their one control, for the web page.
std::vector<web::BusPartView> bus_part_views(const std::vector<rig::PartRequest>& requests,
                                             const std::vector<std::unique_ptr<rig::Part>>& parts) {
  std::vector<web::BusPartView> views;
  for (std::size_t i = 0; i < requests.size(); ++i)
    if (!requests[i].id.empty())
      views.push_back({requests[i].id, requests[i].kind, parts[i]->control(), parts[i].get()});
  return views;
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
      recorder->driven(drive.pin, board::pin_name(drive.pin), step.from, step.level.value_or(false));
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

bool reads_standard_input(const RunSettings& settings) {
  return std::any_of(settings.serial.inputs.begin(), settings.serial.inputs.end(),
                     [](const UsartFile& in) { return in.path == SerialInput::kStandardInput; });
}

int exit_status(rig::RunEnd end, bool faults, bool expected, bool idle) {
  if (end == rig::RunEnd::Fault || faults) return kExitFault;
  if (!expected) return kExitCheck;
  return idle ? kExitClean : kExitNotIdle;
}

// One run from power-on; under the debugger when there is one, behind the
// web page when there is one, until the page asks for a restart.
int run_once(const RunSettings& settings, gdb::Server* debugger, web::WebServer* web = nullptr) {
  std::vector<std::unique_ptr<SerialInput>> serial_inputs;
  for (const UsartFile& in : settings.serial.inputs)
    serial_inputs.push_back(std::make_unique<SerialInput>("--serial-in", in.path));
  const std::vector<rig::TimedCanFrame> can_frames =
      settings.can_in.empty() ? std::vector<rig::TimedCanFrame>{} : read_can_log("--can-in", settings.can_in);
  const board::ElfImage image = board::ElfImage::load(settings.image);
  rig::RigOptions options;
  options.board.hse_starts = !settings.no_crystal;
  options.board.exact = settings.exact;
  options.board.hse_startup = static_cast<board::Picoseconds>(settings.hse_startup_us * board::kPicosPerMicro);
  options.board.ram = settings.ram == "zero" ? board::RamAtPowerOn::Zero : board::RamAtPowerOn::Pattern;
  options.board.engine = settings.lockstep                ? board::EngineKind::Lockstep
                         : settings.engine == "unicorn" ? board::EngineKind::Unicorn
                                                        : board::EngineKind::Core;
  options.module_present = !settings.no_module;
  options.busy_at_reset = settings.no_module;
  if (!settings.link.empty()) options.link = link::parse_link_pins(settings.link);
  options.usb_host = names_usb(settings.serial.outputs) || names_usb(settings.serial.inputs);
  rig::Rig rig(image, options);
  refuse_driving_the_link(settings.drives, rig.link_pins());
  refuse_parts_on_the_link(settings.pin_parts, rig.link_pins());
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
  std::unique_ptr<UsbLogLines> usb_log;
  if (rig::UsbHost* usb = rig.usb()) {
    usb_log = std::make_unique<UsbLogLines>(log);
    usb->add_log(*usb_log);
    usb->add_sink(console);
    usb->add_sink(serial_checks);
    for (const auto& file : serial_files) usb->add_sink(*file);
  }
  for (std::size_t i = 0; i < serial_inputs.size(); ++i) {
    const UsartFile& in = settings.serial.inputs[i];
    if (in.usart == board::kUsbPort) {
      rig.usb()->add_source(*serial_inputs[i], in.start);
    } else {
      rig.serial(in.usart).add_source(*serial_inputs[i], in.start);
    }
  }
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

  rig.can().set_acknowledging(!settings.can_no_ack);
  rig.can().send(can_frames);
  std::unique_ptr<CanFile> can_file;
  if (!settings.can_log.empty()) {
    can_file = std::make_unique<CanFile>(named_output(outputs, "--can", settings.can_log));
    rig.can().add_sink(*can_file);
  }

  OutputFile* vcd_file = nullptr;
  std::unique_ptr<link::PinRecorder> vcd;
  if (!settings.vcd.empty()) {
    vcd_file = &outputs.add(settings.vcd);
    vcd = std::make_unique<link::PinRecorder>(rig.board(), rig.link_pins(), false, false, rig.busy().reported_level());
    rig.add_line_sink(*vcd);
  }
  // what the controller parts report reads as the serial sources I2Cn and SPIn
  for (int bus = 1; bus <= 2; ++bus) {
    rig.i2c(bus).add_report_sink(console);
    rig.i2c(bus).add_report_sink(serial_checks);
    rig.spi(bus).add_report_sink(console);
    rig.spi(bus).add_report_sink(serial_checks);
  }
  const auto parts = rig::attach_parts(settings.parts, rig, vcd.get());
  rig::BoardParts board_parts(rig.board(), settings.pin_parts, parts_by_id(settings.parts, parts));
  LiveInput live_input(board_parts, settings.terminal);
  std::unique_ptr<TerminalKeys> keys =
      live && live_input.acts() && !reads_standard_input(settings) ? TerminalKeys::open() : nullptr;
  if (keys && live_input.terminal_source())
    rig.serial(*live_input.terminal_usart()).add_source(*live_input.terminal_source());
  const std::vector<rig::PartFacts> part_facts = board_parts.facts();
  const std::string parts_note = settings.board_file.empty() ? "no board file was read (run takes --board FILE, else " +
                                                                   std::string(kBoardFileName) + " beside the image)"
                                                             : "";
  const std::unique_ptr<ScenarioRun> scenario =
      settings.scenario.empty()
          ? nullptr
          : std::make_unique<ScenarioRun>(
                settings.scenario, rig, screen.module(), log, settings.screen.scale, &board_parts, &part_facts,
                parts_note, [&] { return expect.stopped() || serial_checks.stopped(); }, outputs);
  OutputFile* flash_file = settings.flash_out.empty() ? nullptr : &outputs.add(settings.flash_out);
  const auto drivers = drive_pins(settings.drives, rig.board(), vcd.get());
  if (web) {
    web::LivePage page(web->session(), rig, screen.module(), board_parts, bus_part_views(settings.parts, parts), log,
                       settings.speed, debugger);
    frames.add(page);
    page.run(settings.run_for > 0 ? settings.run_for : web::LivePage::kForever);
    return kExitClean;
  }

  // a run for a set time goes on however quiet the link is
  const bool timed = settings.run_for > 0 || scenario;
  const board::Picoseconds until = timed ? settings.run_for : from_ms(settings.until_ms);
  const board::Picoseconds quiet = timed ? settings.run_for : from_ms(settings.quiet_ms);
  const rig::RunEnd end =
      scenario       ? scenario->run()
      : debugger     ? debugger->serve(rig, until, quiet,
                                       [&expect] { return expect.stopped() ? expect.why_stopped() : std::string(); })
      : keys && live ? run_taking_keys(rig, until, until, live_input, *live, *keys)  // a quiet link waits for a key
                     : rig.run(until, quiet);
  keys.reset();  // the terminal as it was, before the reports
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
  if (vcd) {
    board_parts.record(*vcd, rig.board().now());
    vcd->write(vcd_file->stream(), rig.board().now());
  }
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
                    : scenario                ? scenario->why_stopped().c_str()
                                              : rig::describe(end),
                    rig.board().where(end_pc).c_str());
  for (const board::ChipReset& reset : rig.board().resets())
    report << printed("vistrel-sim: the chip was reset at %.3f ms by %s\n", board::to_micros(reset.time) / 1000.0,
                      describe(reset.cause));
  if (const std::uint64_t more = rig.board().reset_count() - rig.board().resets().size(); more != 0)
    report << printed("vistrel-sim: and %llu times more after those\n", static_cast<unsigned long long>(more));
  if (settings.report_ignored_writes) report_ignored_writes(rig.board(), report);
  if (const std::string engine = rig.board().engine_summary(); !engine.empty())
    report << "vistrel-sim: lockstep: " << engine << '\n';
  const bool usb_failed = rig.usb() && !rig.usb()->failure().empty();
  if (usb_failed) report << "vistrel-sim: USB: " << rig.usb()->failure() << '\n';
  if (rig.usb() && !usb_failed && !rig.usb()->configured())
    report << "vistrel-sim: USB: the device was not configured when the run ended: " << rig.usb()->progress() << '\n';
  const bool idle = end == rig::RunEnd::Idle || (timed && end == rig::RunEnd::TimeLimit);
  if (!idle && end != rig::RunEnd::Fault && !expect.stopped() && !serial_checks.stopped() && !scenario)
    report << "vistrel-sim: the firmware did not reach its idle loop: " << rig.waiting() << '\n';
  const bool faults = !rig.board().faults().empty() || log.faults() != 0 || log.notes() != 0 || usb_failed;
  const bool stacks_held = profile.finish(report);
  const bool serial_held = serial_checks.hold(report) && (!scenario || scenario->hold(report));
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

// The GDB server of --gdb, listening; said where on the standard error.
std::unique_ptr<gdb::Server> open_debugger(const RunSettings& settings) {
  auto debugger =
      std::make_unique<gdb::Server>(settings.gdb_address, settings.gdb_port,
                                    settings.gdb_timeout_s < 0 ? -1 : static_cast<int>(settings.gdb_timeout_s * 1000));
  if (debugger->beyond_loopback())
    std::cerr << "vistrel-sim: warning: the GDB server listens on " << debugger->where()
              << ", beyond this machine: whoever reaches it can drive the board and rewrite its memory\n";
  std::cerr << "vistrel-sim: waiting for GDB on " << debugger->where() << std::endl;
  return debugger;
}

}  // namespace

int run_command(const RunSettings& given) {
  RunSettings settings = given;
  add_board_file(settings);
  std::vector<CommandFile> inputs = {{"the image", settings.image},
                                     {"--board", settings.board_file},
                                     {"--scenario", settings.scenario}},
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
  inputs.push_back({"--can-in", settings.can_in});
  outputs.push_back({"--can", settings.can_log});
  outputs.push_back({"--profile", settings.profile.callgrind});
  outputs.push_back({"--coverage", settings.profile.coverage});
  check_command_files(inputs, outputs, settings.screen);
  const std::unique_ptr<gdb::Server> debugger = settings.gdb_port < 0 ? nullptr : open_debugger(settings);
  if (settings.web_port >= 0) {
    web::WebServer server(settings.web_address, settings.web_port);
    if (server.beyond_loopback())
      std::cerr << "vistrel-sim: warning: the web page is served on " << server.where()
                << ", beyond this machine: whoever reaches it can drive the board\n";
    std::cerr << "vistrel-sim: the board's page is on " << server.where() << std::endl;
    // each restart from reset, the page's or the debugger's, until the program is interrupted
    for (;;) run_once(settings, debugger.get(), &server);
  }
  if (!debugger) return run_once(settings, nullptr);
  for (;;) {
    const int status = run_once(settings, debugger.get());
    if (!debugger->reset_requested()) return status;
  }
}

}  // namespace vistrel::cli
