// Frames into the module, as the decoder hands them over, spaced as the link
// sends them (350 + 900 n us for n bytes, the next one 100 us later), with
// the module driving BUSY: whatever the bytes, the module draws, refuses or
// notes them; never a crash.
#include <cstddef>
#include <cstdint>

#include "frame_stream.h"
#include "fuzz_module.h"

using namespace vistrel;

namespace {

struct NoLines : link::LineSink {
  void line_changed(const link::LineEvent&) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  link::BusyLine busy;
  fuzz::NoteCount log;
  module::Module module(fuzz::fonts(), module::Timing{}, &busy);
  module.set_log(&log);
  module.bitmaps() = fuzz::fixture_bitmaps();

  board::Picoseconds start = 0;
  for (const fuzz::Bytes& bytes : fuzz::split_frames(data, size)) {
    const link::Frame frame{start, start + board::micros(350 + 900 * bytes.size()), bytes};
    module.frame(frame);
    start = frame.end + board::micros(100);
  }
  NoLines lines;
  busy.flush(start, lines);
  return 0;
}
