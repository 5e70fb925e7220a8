#include "tool_bench.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <sstream>

#include "process.h"

namespace vistrel::bench {

std::string last_line_with(const std::string& text, const std::string& part) {
  std::istringstream lines(text);
  std::string line, found;
  while (std::getline(lines, line))
    if (line.find(part) != std::string::npos) found = line;
  return found;
}

std::size_t lines_with(const std::string& text, const std::string& part) {
  std::istringstream lines(text);
  std::string line;
  std::size_t count = 0;
  while (std::getline(lines, line)) count += line.find(part) != std::string::npos;
  return count;
}

namespace {

std::string file_name(std::string name) {
  std::replace(name.begin(), name.end(), '/', '_');
  return name;
}

void run_benchmark(benchmark::State& state, const ToolRun& run, const std::string& dir) {
  const std::string out = dir + "/" + file_name(run.name) + ".out";
  const std::string err = dir + "/" + file_name(run.name) + ".err";
  for (auto _ : state) {
    Finished finished;
    try {
      finished = run_to_end(run.argv, out, err);
    } catch (const std::exception& error) {
      state.SkipWithError(error.what());
      break;
    }
    state.SetIterationTime(finished.seconds);
    if (run.expected && finished.exit_status != *run.expected) {
      const std::string why = last_line_with(read_text(err), "");
      state.SkipWithError((run.argv[0] + " exited with " + std::to_string(finished.exit_status) + ": " + why).c_str());
      break;
    }
    state.counters["peak_kib"] = static_cast<double>(finished.peak_kib);
    state.counters["exit_status"] = finished.exit_status;
    if (run.label) state.SetLabel(run.label(read_text(out) + read_text(err)));
  }
}

}  // namespace

void register_single_runs(const std::string& name, std::function<void(benchmark::State&)> run, int repetitions) {
  benchmark::RegisterBenchmark(name.c_str(), [run = std::move(run)](benchmark::State& state) { run(state); })
      ->UseManualTime()
      ->Iterations(1)
      ->Repetitions(repetitions)
      ->ReportAggregatesOnly(true)
      ->Unit(benchmark::kMillisecond);
}

void register_tool_run(const ToolRun& run, const std::string& dir, int repetitions) {
  register_single_runs(run.name, [run, dir](benchmark::State& state) { run_benchmark(state, run, dir); }, repetitions);
}

}  // namespace vistrel::bench
