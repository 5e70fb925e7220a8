// The link's last frames as the page's logic analyzer writes them under the
// lines: each from its start to its stop condition, its bytes and the driver
// call it is, as the module took it in. As many frames are kept as changes
// of a pin, so that the notes reach as far back as the lines do.
#pragma once

#include <deque>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "link/frame.h"
#include "pin_history.h"

namespace vistrel::web {

class FrameNotes {
 public:
  static constexpr std::size_t kFramesKept = PinHistory::kChangesKept;

  struct Note {
    board::Picoseconds start;
    board::Picoseconds end;
    std::string bytes;    // "00 13 FF"
    std::string name;     // "brightness"
    std::string command;  // "brightness n=255"
  };

  void add(const link::Frame& frame);
  // As a JSON array: [{"start_us", "end_us", "bytes", "name", "command"}, ...], oldest first.
  nlohmann::json json() const;

 private:
  // shared, so that the copy each publication makes costs no text
  std::deque<std::shared_ptr<const Note>> notes_;
};

}  // namespace vistrel::web
