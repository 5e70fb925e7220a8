// Writes the chip ignores (a PLL reconfigured while it runs, a port written
// while its clock is off), kept for a run to report: each place that makes
// one is listed once, with the first time and how often it happened.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "time.h"

namespace vistrel::board {

// The place of a write the debugger made.
inline constexpr std::uint32_t kByDebugger = 0xFFFF'FFFF;

struct IgnoredWrite {
  Picoseconds time;  // of the first
  std::uint32_t pc;  // or kByDebugger
  std::uint32_t address;
  std::uint32_t value;  // of the first
  std::string why;
  std::uint64_t count;
};

class IgnoredWriteLog {
 public:
  // At most this many places are listed; writes from further places are
  // only counted.
  static constexpr std::size_t kMaxListed = 64;

  void add(Picoseconds time, std::uint32_t pc, std::uint32_t address, std::uint32_t value, const std::string& why);
  const std::vector<IgnoredWrite>& listed() const { return listed_; }
  std::uint64_t unlisted() const { return unlisted_; }

 private:
  std::vector<IgnoredWrite> listed_;
  std::uint64_t unlisted_ = 0;
};

}  // namespace vistrel::board
