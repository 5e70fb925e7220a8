/*
 * Merges repeats by pc, address and reason; a differing value alone makes no new entry.
 */
#include "ignored_writes.h"

namespace vistrel::board {

void IgnoredWriteLog::add(Picoseconds time, std::uint32_t pc, std::uint32_t address, std::uint32_t value,
                          const std::string& why) {
  for (IgnoredWrite& write : listed_) {
    if (write.pc == pc && write.address == address && write.why == why) {
      ++write.count;
      return;
    }
  }
  // Tested after the search, so listed places keep counting once the list is full.
  if (listed_.size() == kMaxListed) {
    ++unlisted_;
    return;
  }
  listed_.push_back({time, pc, address, value, why, 1});
}

}  // namespace vistrel::board
