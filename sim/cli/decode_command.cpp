#include "decode_command.h"

#include <cstdio>
#include <iostream>

#include "link/capture_reader.h"
#include "link/frame_decoder.h"
#include "log_output.h"
#include "run_command.h"

namespace vistrel::cli {

int decode_command(const DecodeSettings& settings) {
  std::vector<CommandFile> inputs = {{"the waveform", settings.capture}}, outputs = {{"--frames", settings.frames}};
  add_expectation_files(settings.expect, inputs, outputs);
  check_command_files(inputs, outputs, settings.screen);
  Screen screen(settings.screen, nullptr);
  LogOutput output(settings.frames);
  view::FrameLog& log = output.log();
  screen.module().set_log(&log);

  link::FrameFanout frames;
  frames.add(log);
  frames.add(screen.module());
  Expectations expect(settings.expect, screen.module(), frames);
  link::FrameDecoder decoder(expect, static_cast<board::Picoseconds>(settings.half_period_us * board::kPicosPerMicro));
  const link::CaptureSummary summary = link::read_capture(settings.capture, settings.signals, decoder);
  decoder.finish(summary.end);

  std::fprintf(stderr, "vistrel-sim: %zu frames, %zu bytes from %s (clock %s, data %s, %s) up to %.3f ms\n",
               log.frames(), log.bytes(), settings.capture.c_str(), summary.clock.c_str(), summary.data.c_str(),
               summary.busy.empty() ? "no BUSY" : ("BUSY " + summary.busy).c_str(),
               board::to_micros(summary.end) / 1000.0);
  screen.show(std::cout);
  const bool expected = expect.hold(screen.module().shown(), screen.module().state().brightness, settings.screen.scale);
  output.close();
  if (log.faults() != 0 || log.notes() != 0) return kExitFault;
  return expected ? kExitClean : kExitCheck;
}

}  // namespace vistrel::cli
