// A file as a board file: whatever it holds ends in an error naming a place
// in it, or in a board whose parts each have an id and whose pins each carry
// one part; never a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <stdexcept>
#include <utility>

#include "cli/board_file.h"
#include "input_file.h"

using namespace vistrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::InputFile file(".yaml");
  try {
    const cli::BoardFile board = cli::load_board_file(file.write(data, size));
    std::set<std::pair<char, int>> pins;
    for (const rig::PinPart& part : board.pins)
      if (part.id.empty() || !pins.emplace(part.pin.port, part.pin.number).second) std::abort();
  } catch (const std::runtime_error&) {
  }
  return 0;
}
