#include "decode_command.h"

#include <cstdio>
#include <iostream>

#include "link/frame_decoder.h"
#include "output_file.h"
#include "view/frame_log.h"

namespace vistrel::cli {

int decode_command(const DecodeSettings& settings) {
  Screen screen(settings.screen, nullptr);
  view::FrameLog log;
  log.add_output(std::cout);
  std::ofstream frames_file;
  if (!settings.frames.empty()) {
    frames_file = open_output(settings.frames);
    log.add_output(frames_file);
  }
  screen.module().set_log(&log);

  link::FrameFanout frames;
  frames.add(log);
  frames.add(screen.module());
  link::FrameDecoder decoder(frames, static_cast<board::Picoseconds>(settings.half_period_us * board::kPicosPerMicro));
  const link::VcdSummary summary = link::read_vcd(settings.vcd, settings.signals, decoder);
  decoder.finish(summary.end);

  std::fprintf(stderr, "vistrel-sim: %zu frames, %zu bytes from %s (clock %s, data %s, %s) up to %.3f ms\n",
               log.frames(), log.bytes(), settings.vcd.c_str(), summary.clock.c_str(), summary.data.c_str(),
               summary.busy.empty() ? "no BUSY" : ("BUSY " + summary.busy).c_str(),
               board::to_micros(summary.end) / 1000.0);
  screen.show(std::cout);
  close_output(frames_file, settings.frames);
  return log.faults() == 0 && log.notes() == 0 ? 0 : 1;
}

}  // namespace vistrel::cli
