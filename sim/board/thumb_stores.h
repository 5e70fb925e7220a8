// Which places in flash hold an instruction that can write memory, so the
// board can tell that a stretch of execution left RAM as it was without
// comparing it.
#pragma once

#include <cstdint>
#include <vector>

namespace vistrel::board {

// One flag per halfword of `flash`: 1 when an instruction starting there may
// store to memory. Each halfword is judged as if an instruction began there;
// an encoding that is not clearly a load or other non-store counts as a store.
std::vector<std::uint8_t> thumb_stores(const std::vector<std::uint8_t>& flash);

}  // namespace vistrel::board
