// The last changes of each pin the page's logic analyzer shows: the link's
// three lines and every pin the chip drives or a part drives, a bounded
// number of changes a pin, so that a page open for hours costs no more
// memory than one open for a minute.
#pragma once

#include <cstddef>
#include <deque>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "board/time.h"

namespace vistrel::web {

class PinHistory {
 public:
  static constexpr std::size_t kChangesKept = 4000;  // a pin's, the page says so

  struct Change {
    board::Picoseconds time;
    bool level;
  };
  struct Wire {
    std::string name;
    bool first_level = false;    // before the first change kept
    std::deque<Change> changes;  // oldest first
  };

  // `name`'s level from `time` on; a wire not seen before starts at 0.
  void change(const std::string& name, board::Picoseconds time, bool level);
  const std::vector<Wire>& wires() const { return wires_; }
  // As JSON: {"now_us": ..., "kept": ..., "wires": [{"name", "from", "changes": [[µs, level], ...]}]}.
  nlohmann::json json(board::Picoseconds now) const;
  // As a value change dump, from the oldest change kept to `now`.
  void write_vcd(std::ostream& out, board::Picoseconds now) const;

 private:
  std::vector<Wire> wires_;
};

}  // namespace vistrel::web
