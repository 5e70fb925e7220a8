#include "run_command.h"

#include <cstdio>
#include <iostream>
#include <memory>
#include <stdexcept>

#include "link/vcd_writer.h"
#include "live_screen.h"
#include "log_output.h"
#include "output_file.h"
#include "rig/rig.h"

namespace vistrel::cli {

namespace {

board::Picoseconds from_ms(double ms) { return static_cast<board::Picoseconds>(ms * board::kPicosPerMilli); }

}  // namespace

int run_command(const RunSettings& settings) {
  check_command_files({{"the image", settings.image}}, {{"--frames", settings.frames}, {"--vcd", settings.vcd}},
                      settings.screen);
  const board::ElfImage image = board::ElfImage::load(settings.image);
  rig::RigOptions options;
  options.board.hse_starts = !settings.no_crystal;
  options.board.exact = settings.exact;
  options.board.ram = settings.ram == "zero" ? board::RamAtPowerOn::Zero : board::RamAtPowerOn::Pattern;
  options.module_present = !settings.no_module;
  options.busy_at_reset = settings.no_module;
  rig::Rig rig(image, options);
  Screen screen(settings.screen, settings.no_module ? nullptr : &rig.busy());

  LogOutput output(settings.frames);
  view::FrameLog& log = output.log();
  const std::unique_ptr<LiveScreen> live =
      settings.live ? live_screen_on_stdout(screen.module(), settings.speed) : nullptr;
  if (live) rig.add_frame_sink(live->before_log());
  rig.add_frame_sink(log);
  if (!settings.no_module) {
    rig.add_frame_sink(screen.module());
    screen.module().set_log(&log);
  }
  if (live) {
    rig.add_frame_sink(live->after_module());
    live->start();
  }

  std::unique_ptr<OutputFile> vcd_file;
  std::unique_ptr<link::VcdWriter> vcd;
  if (!settings.vcd.empty()) {
    vcd_file = std::make_unique<OutputFile>(settings.vcd);
    vcd = std::make_unique<link::VcdWriter>(vcd_file->stream(), false, false, rig.busy().reported_level());
    rig.add_line_sink(*vcd);
  }

  const rig::RunEnd end = rig.run(from_ms(settings.until_ms), from_ms(settings.quiet_ms));
  rig.finish();
  if (live) live->finish();
  if (vcd) vcd->finish(rig.board().now());

  for (const board::FirmwareFault& fault : rig.board().faults())
    std::cerr << "vistrel-sim: firmware fault " << rig.board().describe(fault) << '\n';
  std::fprintf(stderr, "vistrel-sim: %zu frames, %zu bytes; stopped at %.3f ms: %s at %s\n", log.frames(), log.bytes(),
               board::to_micros(rig.board().now()) / 1000.0, rig::describe(end),
               rig.board().where(rig.board().pc()).c_str());
  const bool idle = end == rig::RunEnd::Idle;
  if (!idle && end != rig::RunEnd::Fault)
    std::cerr << "vistrel-sim: the firmware did not reach its idle loop: " << rig.waiting() << '\n';

  screen.show(std::cout);
  output.close();
  if (vcd_file) vcd_file->commit();
  if (end == rig::RunEnd::Fault || !rig.board().faults().empty() || log.faults() != 0 || log.notes() != 0)
    return kExitFault;
  return idle ? kExitClean : kExitNotIdle;
}

}  // namespace vistrel::cli
