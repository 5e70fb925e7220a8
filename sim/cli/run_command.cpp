#include "run_command.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <memory>
#include <stdexcept>

#include "gdb/server.h"
#include "link/link_pins.h"
#include "link/vcd_writer.h"
#include "live_screen.h"
#include "log_output.h"
#include "output_file.h"
#include "rig/rig.h"

namespace vistrel::cli {

namespace {

board::Picoseconds from_ms(double ms) { return static_cast<board::Picoseconds>(ms * board::kPicosPerMilli); }

// Each place that wrote what the chip ignored, with when it first did.
void report_ignored_writes(const board::Board& board) {
  const board::IgnoredWriteLog& log = board.ignored_writes();
  if (log.listed().empty()) std::cerr << "vistrel-sim: the chip ignored no write\n";
  for (const board::IgnoredWrite& write : log.listed()) {
    const std::string place = write.pc == board::kByDebugger ? "by the debugger" : board.where(write.pc);
    std::fprintf(stderr, "vistrel-sim: ignored write at %.3f ms, %s: 0x%08X to %s: %s",
                 board::to_micros(write.time) / 1000.0, place.c_str(), write.value,
                 board.register_name(write.address).c_str(), write.why.c_str());
    if (write.count > 1) std::fprintf(stderr, " (%llu times)", static_cast<unsigned long long>(write.count));
    std::fputc('\n', stderr);
  }
  if (log.unlisted() != 0)
    std::fprintf(stderr, "vistrel-sim: and %llu ignored writes from further places\n",
                 static_cast<unsigned long long>(log.unlisted()));
}

// One run from power-on; under the debugger when there is one.
int run_once(const RunSettings& settings, gdb::Server* debugger) {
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
  Outputs outputs;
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

  std::unique_ptr<link::VcdWriter> vcd;
  if (!settings.vcd.empty()) {
    vcd = std::make_unique<link::VcdWriter>(outputs.add(settings.vcd).stream(), false, false,
                                            rig.busy().reported_level());
    rig.add_line_sink(*vcd);
  }

  const rig::RunEnd end =
      debugger ? debugger->serve(rig, from_ms(settings.until_ms), from_ms(settings.quiet_ms),
                                 [&expect] { return expect.stopped() ? expect.why_stopped() : std::string(); })
               : rig.run(from_ms(settings.until_ms), from_ms(settings.quiet_ms));
  if (debugger && debugger->reset_requested()) {
    std::fprintf(stderr, "vistrel-sim: the debugger reset the board at %.3f ms\n",
                 board::to_micros(rig.board().now()) / 1000.0);
    return kExitClean;
  }
  rig.finish();
  if (live) live->finish();
  if (vcd) vcd->finish(rig.board().now());

  for (const board::FirmwareFault& fault : rig.board().faults())
    std::cerr << "vistrel-sim: firmware fault " << rig.board().describe(fault) << '\n';
  // where the run ended, whatever a debugger wrote to the PC after that
  const std::uint32_t end_pc = debugger && debugger->end_pc() ? *debugger->end_pc() : rig.board().pc();
  std::fprintf(stderr, "vistrel-sim: %zu frames, %zu bytes; stopped at %.3f ms: %s at %s\n", log.frames(), log.bytes(),
               board::to_micros(rig.board().now()) / 1000.0,
               expect.stopped() ? expect.why_stopped().c_str() : rig::describe(end), rig.board().where(end_pc).c_str());
  if (settings.report_ignored_writes) report_ignored_writes(rig.board());
  const bool idle = end == rig::RunEnd::Idle;
  if (!idle && end != rig::RunEnd::Fault && !expect.stopped())
    std::cerr << "vistrel-sim: the firmware did not reach its idle loop: " << rig.waiting() << '\n';

  screen.show(std::cout);
  const bool expected = expect.hold(screen.module().shown(), screen.module().state().brightness, settings.screen.scale);
  outputs.commit();
  if (end == rig::RunEnd::Fault || !rig.board().faults().empty() || log.faults() != 0 || log.notes() != 0)
    return kExitFault;
  if (!expected) return kExitCheck;
  return idle ? kExitClean : kExitNotIdle;
}

}  // namespace

int run_command(const RunSettings& settings) {
  std::vector<CommandFile> inputs = {{"the image", settings.image}},
                           outputs = {{"--frames", settings.frames}, {"--vcd", settings.vcd}};
  add_expectation_files(settings.expect, inputs, outputs);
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
