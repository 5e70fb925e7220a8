/*
 * Receives finished runs from Google Benchmark, picks the one that stands for each benchmark and
 * stores it under the benchmark's name for lookup later. A failed run is stored too, with its
 * error, so that it can be told from one that never ran.
 */
#include "results.h"

#include <cstdio>

namespace vistrel::bench {

namespace {

double seconds_per(benchmark::TimeUnit unit) {
  switch (unit) {
    case benchmark::kNanosecond:
      return 1e-9;
    case benchmark::kMicrosecond:
      return 1e-6;
    case benchmark::kMillisecond:
      return 1e-3;
    case benchmark::kSecond:
      return 1;
  }
  return 1;
}

}  // namespace

double Measured::counter(const std::string& name) const {
  const auto found = counters.find(name);
  return found == counters.end() ? 0 : found->second;
}

void Results::ReportRuns(const std::vector<Run>& runs) {
  for (const Run& run : runs) {
    const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
    const bool only_run = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
    // With several repetitions the single runs are dropped and the median aggregate is kept;
    // without repetitions there is no aggregate, so the run itself is.
    if (run.error_occurred || median || only_run) keep(run);
  }
}

void Results::keep(const Run& run) {
  // function_name leaves out suffixes such as the repetition count, so lookups use the registered
  // name.
  Measured& measured = by_name_[run.run_name.function_name];
  if (run.error_occurred) {
    measured.error = run.error_message;
    std::fprintf(stderr, "bench: %s: %s\n", run.run_name.function_name.c_str(), run.error_message.c_str());
    return;
  }
  // The library reports time per iteration in the run's own unit: 5 in milliseconds becomes 0.005
  // s.
  measured.seconds = run.GetAdjustedRealTime() * seconds_per(run.time_unit);
  measured.label = run.report_label;
  for (const auto& [name, value] : run.counters) measured.counters[name] = value.value;
  const std::string runs = run.repetitions > 1 ? "median of " + std::to_string(run.repetitions) : "one run";
  std::fprintf(stderr, "bench: %-28s %10.4f s (%s)\n", run.run_name.function_name.c_str(), measured.seconds,
               runs.c_str());
}

const Measured* Results::find(const std::string& name) const {
  const auto found = by_name_.find(name);
  return found == by_name_.end() ? nullptr : &found->second;
}

}  // namespace vistrel::bench
