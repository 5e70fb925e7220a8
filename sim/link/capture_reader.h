// Reads a recorded capture of the link in any of the formats logic analyzer
// programs save, told apart by their contents: a value change dump (it opens
// with a $ keyword), a sigrok session archive (a zip archive), or the CSV
// export of Logic 2 (its header opens with "Time [s]").
#pragma once

#include <string>

#include "capture.h"

namespace vistrel::link {

// Streams the link's lines as line events in time order; throws CaptureError
// naming the file for anything it cannot read, and for samples beyond the
// budget.
CaptureSummary read_capture(const std::string& path, const LinkSignals& signals, LineSink& sink,
                            const SampleBudget& budget = {});

}  // namespace vistrel::link
