#include "run_command.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <memory>
#include <stdexcept>

#include "link/vcd_writer.h"
#include "log_output.h"
#include "output_file.h"
#include "rig/rig.h"

namespace vistrel::cli {

namespace {

board::Picoseconds from_ms(double ms) { return static_cast<board::Picoseconds>(ms * board::kPicosPerMilli); }

}  // namespace

int run_command(const RunSettings& settings) {
  std::vector<CommandFile> inputs = {{"the image", settings.image}},
                           outputs = {{"--frames", settings.frames}, {"--vcd", settings.vcd}};
  add_expectation_files(settings.expect, inputs, outputs);
  check_command_files(inputs, outputs, settings.screen);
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
  link::FrameFanout frames;
  frames.add(log);
  if (!settings.no_module) {
    frames.add(screen.module());
    screen.module().set_log(&log);
  }
  Expectations expect(settings.expect, screen.module(), frames, [&rig] { rig.board().stop(); });
  rig.add_frame_sink(expect);

  std::unique_ptr<OutputFile> vcd_file;
  std::unique_ptr<link::VcdWriter> vcd;
  if (!settings.vcd.empty()) {
    vcd_file = std::make_unique<OutputFile>(settings.vcd);
    vcd = std::make_unique<link::VcdWriter>(vcd_file->stream(), false, false, rig.busy().reported_level());
    rig.add_line_sink(*vcd);
  }

  const rig::RunEnd end = rig.run(from_ms(settings.until_ms), from_ms(settings.quiet_ms));
  rig.finish();
  if (vcd) vcd->finish(rig.board().now());

  for (const board::FirmwareFault& fault : rig.board().faults())
    std::cerr << "vistrel-sim: firmware fault " << rig.board().describe(fault) << '\n';
  std::fprintf(stderr, "vistrel-sim: %zu frames, %zu bytes; stopped at %.3f ms: %s at %s\n", log.frames(), log.bytes(),
               board::to_micros(rig.board().now()) / 1000.0,
               expect.stopped() ? expect.why_stopped().c_str() : rig::describe(end),
               rig.board().where(rig.board().pc()).c_str());
  const bool idle = end == rig::RunEnd::Idle;
  if (!idle && end != rig::RunEnd::Fault && !expect.stopped())
    std::cerr << "vistrel-sim: the firmware did not reach its idle loop: " << rig.waiting() << '\n';

  screen.show(std::cout);
  const bool expected = expect.hold(screen.module().shown(), screen.module().state().brightness, settings.screen.scale);
  output.close();
  if (vcd_file) vcd_file->commit();
  if (end == rig::RunEnd::Fault || !rig.board().faults().empty() || log.faults() != 0 || log.notes() != 0)
    return kExitFault;
  if (!expected) return kExitCheck;
  return idle ? kExitClean : kExitNotIdle;
}

}  // namespace vistrel::cli
