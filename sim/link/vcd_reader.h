// Reads a value change dump of the link, recorded by this simulator or by a
// logic analyzer on a real board, and streams the changes of the clock, data
// and (if present) BUSY signals as line events in time order.
#pragma once

#include <string>
#include <string_view>

#include "capture.h"
#include "file_reader.h"

namespace vistrel::link {

// The names of the reader's types from before it shared them with the other
// capture readers.
using VcdError = CaptureError;
using VcdSignals = LinkSignals;
using VcdSummary = CaptureSummary;

// The longest token (a name, an identifier, a value) the reader takes.
inline constexpr std::size_t kVcdMaxToken = 1 << 20;

// Throws CaptureError naming the file (and the line) for anything it cannot
// read. The file is read a buffer at a time, so memory does not grow with it.
CaptureSummary read_vcd(const std::string& path, const LinkSignals& signals, LineSink& sink);

// The same for a file the caller has opened at `path`; `first` is the buffer
// its first refill gave.
CaptureSummary read_vcd(FileReader& file, std::string_view first, const std::string& path, const LinkSignals& signals,
                        LineSink& sink);

// The same for a capture held in memory; `name` stands for it in errors.
CaptureSummary read_vcd(std::string_view contents, const std::string& name, const LinkSignals& signals, LineSink& sink);

}  // namespace vistrel::link
