// Reads the digital CSV export of Saleae's Logic 2: a header "Time [s]" and
// one column per channel (by its name, or "Channel N"), then a row for each
// change, its time in seconds as a decimal and a 0 or 1 per channel. The
// link's lines are the channels chosen by name; their changes stream as line
// events in time order, a buffer of the file at a time.
#pragma once

#include <string>
#include <string_view>

#include "capture.h"
#include "file_reader.h"

namespace vistrel::link {

inline constexpr std::string_view kLogicCsvTime = "Time [s]";  // the first column's heading
inline constexpr std::size_t kLogicCsvMaxLine = kMaxKept;

// Throws CaptureError naming the file and the line for anything it cannot
// read: a header without the time column or the link's channels, a row with
// another count of columns, a time that is no decimal or goes back, a level
// other than 0 or 1. A first time below 0 (before the trigger) is the origin.
// `file` is open at `path`, and `first` is the buffer its first refill gave.
CaptureSummary read_logic_csv(FileReader& file, std::string_view first, const std::string& path,
                              const LinkSignals& signals, LineSink& sink);

}  // namespace vistrel::link
