// An ELF file into the loader, and what it loads run on the board for 2 ms
// of emulated time: an ImageError naming the file for what is no image for
// this board, else a run that ends at the time limit, in an idle loop or in a
// firmware fault; never a crash.
#include <cstddef>
#include <cstdint>

#include "board/board.h"
#include "input_file.h"

using namespace vistrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::InputFile file(".elf");
  try {
    const board::ElfImage image = board::ElfImage::load(file.write(data, size));
    board::Board board(image);
    board.run_until(board::millis(2));
  } catch (const board::ImageError&) {
  }
  return 0;
}
