// Programs run as a user runs them, each a child process timed from start
// to exit: `vistrel-sim run`, CTest, and the decoders of a recorded VCD.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace vistrel::bench {

// Fails the benchmark when the program exits with another status than
// `expected`, if one is. Counter "peak_kib": the child's peak resident
// memory. The label: what `label` makes of its standard output and error.
struct ToolRun {
  std::string name;
  std::vector<std::string> argv;
  std::optional<int> expected = 0;
  std::function<std::string(const std::string& output)> label;
};

// The last line of `text` that contains `part`, or "".
std::string last_line_with(const std::string& text, const std::string& part);
// How many lines of `text` contain `part`.
std::size_t lines_with(const std::string& text, const std::string& part);

// Output goes to files in `dir`.
void register_tool_run(const ToolRun& run, const std::string& dir, int repetitions);

// A benchmark of whole runs, each timed by `run` itself (manual time), one a
// repetition, reported as the median of `repetitions`.
void register_single_runs(const std::string& name, std::function<void(benchmark::State&)> run, int repetitions);

}  // namespace vistrel::bench
