#include "decode_command.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <iostream>

#include "link/capture_reader.h"
#include "link/frame_decoder.h"
#include "log_output.h"
#include "run_command.h"

namespace vistrel::cli {

namespace {

// On a terminal, the samples read so far, a few times a second; the line is
// cleared when the decode ends.
class Progress {
 public:
  explicit Progress(const std::string& capture) : capture_(capture), shown_(::isatty(STDERR_FILENO) == 1) {}
  ~Progress() {
    if (drawn_) std::fputs("\r\033[K", stderr);
  }
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  std::function<void(std::uint64_t)> callback() {
    if (!shown_) return {};
    return [this](std::uint64_t samples) {
      const auto now = std::chrono::steady_clock::now();
      if (drawn_ && now - last_ < std::chrono::milliseconds(250)) return;
      last_ = now;
      drawn_ = true;
      std::fprintf(stderr, "\rvistrel-sim: decoding %s: %.1f million samples\033[K", capture_.c_str(),
                   static_cast<double>(samples) / 1e6);
    };
  }

 private:
  const std::string& capture_;
  const bool shown_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point last_;
};

}  // namespace

int decode_command(const DecodeSettings& settings) {
  std::vector<CommandFile> read = {{"the waveform", settings.capture}}, written = {{"--frames", settings.frames}};
  add_expectation_files(settings.expect, read, written);
  check_command_files(read, written, settings.screen);
  Outputs outputs;
  Screen screen(settings.screen, nullptr, outputs);
  LogOutput output(settings.frames, outputs);
  view::FrameLog& log = output.log();
  screen.module().set_log(&log);

  link::FrameFanout frames;
  frames.add(log);
  frames.add(screen.module());
  Expectations expect(settings.expect, screen.module(), frames, outputs);
  link::FrameDecoder decoder(expect, static_cast<board::Picoseconds>(settings.half_period_us * board::kPicosPerMicro));
  Progress progress(settings.capture);
  const link::SampleBudget budget{settings.max_samples, progress.callback()};
  const link::CaptureSummary summary = link::read_capture(settings.capture, settings.signals, decoder, budget);
  decoder.finish(summary.end);
  std::cout.flush();  // the summary follows every line of the log, whatever standard output is

  std::fprintf(stderr, "vistrel-sim: %zu frames, %zu bytes from %s (clock %s, data %s, %s) up to %.3f ms\n",
               log.frames(), log.bytes(), settings.capture.c_str(), summary.clock.c_str(), summary.data.c_str(),
               summary.busy.empty() ? "no BUSY" : ("BUSY " + summary.busy).c_str(),
               board::to_micros(summary.end) / 1000.0);
  screen.module().throw_font_error();  // a screen without a text the capture sent is no result
  const bool faults = log.faults() != 0 || log.notes() != 0;
  const bool expected = expect.hold(screen.module().shown(), screen.module().state().brightness, settings.screen.scale,
                                    !faults, std::cerr);
  screen.show(std::cout);
  outputs.commit();
  if (faults) return kExitFault;
  return expected ? kExitClean : kExitCheck;
}

}  // namespace vistrel::cli
