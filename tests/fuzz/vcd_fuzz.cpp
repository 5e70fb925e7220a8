// A value change dump through the reader, the frame decoder and the module,
// as `vistrel-sim decode` takes it: whatever the file holds ends in a
// VcdError naming it, or in frames, link faults and notes; never in a crash.
#include <cstddef>
#include <cstdint>

#include "fuzz_module.h"
#include "input_file.h"
#include "link/frame_decoder.h"
#include "link/vcd_reader.h"

using namespace vistrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::InputFile file(".vcd");
  const std::string& path = file.write(data, size);

  fuzz::NoteCount log;
  module::Module module(fuzz::fonts(), module::Timing{}, nullptr);
  module.set_log(&log);
  module.bitmaps() = fuzz::fixture_bitmaps();
  link::FrameDecoder decoder(module);
  try {
    const link::VcdSummary summary = link::read_vcd(path, {}, decoder);
    decoder.finish(summary.end);
  } catch (const link::VcdError&) {
  }
  return 0;
}
