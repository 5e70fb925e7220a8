// CAN frames as lines of a candump log: "(0000000001.250000) can0 123#DEADBEEF",
// the time in emulated seconds to the microsecond, an identifier of 3 hex
// digits (standard) or 8 (extended), then the data bytes in hex, or R and
// the DLC for a remote frame ("123#R", "123#R4").
#pragma once

#include <string>
#include <vector>

#include "rig/can_bus.h"

namespace vistrel::cli {

// The line of a frame whose start of frame came at `start`, without its newline.
std::string can_log_line(const board::CanFrame& frame, board::Picoseconds start);

// Every frame of the candump log at `path`, in order. Throws, naming
// `option`, the file and the line, for a file that cannot be read, a line
// that is not a classic CAN frame, or a time before the line's before it.
std::vector<rig::TimedCanFrame> read_can_log(const std::string& option, const std::string& path);

}  // namespace vistrel::cli
