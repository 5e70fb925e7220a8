// Which instructions of the image an IT instruction makes conditional. The
// core executes an IT block as one, so the board halts before or after it,
// never inside; the block is found from the instruction boundaries of the
// image's code, decoded once from the start of each stretch of code.
#pragma once

#include <cstdint>
#include <vector>

#include "elf_image.h"

namespace vistrel::board {

// One flag per halfword of `flash` (placed at the flash's base): 1 where an
// instruction that follows an IT within its block starts.
std::vector<std::uint8_t> it_block_interiors(const std::vector<std::uint8_t>& flash,
                                             const std::vector<CodeRange>& code);

}  // namespace vistrel::board
