// A value change dump through the reader, the frame decoder and the module,
// as `vistrel-sim decode` takes it: whatever the file holds ends in a
// VcdError naming it, or in frames, link faults and notes; never in a crash.
#include <cstddef>
#include <cstdint>

#include "fuzz_module.h"
#include "input_file.h"
#include "link/vcd_reader.h"

using namespace vistrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::InputFile file(".vcd");
  const std::string& path = file.write(data, size);

  fuzz::DecodedLink link;
  try {
    const link::VcdSummary summary = link::read_vcd(path, {}, link.decoder);
    link.decoder.finish(summary.end);
  } catch (const link::VcdError&) {
  }
  return 0;
}
