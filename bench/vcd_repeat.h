// A large waveform made from a small one: the recorded run repeated, each
// copy's time stamps shifted to follow the one before, as a long capture of
// the same link would read.
#pragma once

#include <cstdint>
#include <string>

namespace vistrel::bench {

struct WrittenVcd {
  std::uint64_t bytes = 0;
  std::uint64_t changes = 0;  // value change records
};

// Writes `target` of at least `size` bytes from `source`, a VCD whose time
// stamps count up from 0; throws std::runtime_error naming a file it cannot
// read or write.
WrittenVcd repeat_vcd(const std::string& source, const std::string& target, std::uint64_t size);

}  // namespace vistrel::bench
