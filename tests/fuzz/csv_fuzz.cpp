// A Logic 2 CSV export through the reader, the frame decoder and the module,
// as `vistrel-sim decode` takes it: whatever the file holds ends in a
// CaptureError naming it, or in frames, link faults and notes; never in a
// crash. The sample budget is small, so that no input runs for long.
#include <cstddef>
#include <cstdint>

#include "fuzz_module.h"
#include "input_file.h"
#include "link/file_reader.h"
#include "link/logic_csv.h"

using namespace vistrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::InputFile file(".csv");
  const std::string& path = file.write(data, size);

  fuzz::DecodedLink link;
  const link::SampleBudget budget{std::uint64_t{1} << 16, {}};
  try {
    link::FileReader reader(path, "a capture");
    const std::string_view first = reader.refill({});
    const link::CaptureSummary summary = link::read_logic_csv(reader, first, path, {}, link.decoder, budget);
    link.decoder.finish(summary.end);
  } catch (const link::CaptureError&) {
  }
  return 0;
}
