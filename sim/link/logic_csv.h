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
inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";  // UTF-8's, as spreadsheet programs write it

// Throws CaptureError naming the file and the line for anything it cannot
// read: a header without the time column or the link's channels, a row with
// another count of columns, a time that is no decimal or goes back, a level
// other than 0 or 1, a line ended by a lone CR, rows beyond the budget. A
// first time below 0 (before the trigger) is the origin; the header may
// start with a UTF-8 byte order mark.
// `file` is open at `path`, and `first` is the buffer its first refill gave.
CaptureSummary read_logic_csv(FileReader& file, std::string_view first, const std::string& path,
                              const LinkSignals& signals, LineSink& sink, const SampleBudget& budget);

}  // namespace vistrel::link
