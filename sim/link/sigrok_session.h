// Reads a sigrok session archive (the .sr files PulseView saves): a zip
// archive with a metadata file and the logic samples in chunks, each a run
// of samples of a few bytes, probe N in bit N - 1. The link's lines are the
// probes chosen by name; their changes stream as line events in time order,
// a chunk at a time, so memory does not grow with the capture.
#pragma once

#include <string>

#include "capture.h"

namespace vistrel::link {

// Throws CaptureError naming the file (and the chunk or metadata line) for
// anything it cannot read, and for samples beyond the budget.
CaptureSummary read_sigrok_session(const std::string& path, const LinkSignals& signals, LineSink& sink,
                                   const SampleBudget& budget);

}  // namespace vistrel::link
