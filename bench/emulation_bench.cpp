#include "emulation_bench.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <stdexcept>

#include "module/module.h"
#include "rig/part.h"
#include "rig/rig.h"

namespace vistrel::bench {

namespace {

using board::millis;

// As `vistrel-sim run` has them by default.
constexpr Picoseconds kLimit = millis(60'000);
constexpr Picoseconds kQuiet = millis(2'000);
// Runs of a few milliseconds are repeated within a repetition, which the
// median alone would leave at the mercy of a shared machine.
constexpr double kMinTime = 0.2;

const module::FontSet& fonts() { return module::FontSet::built_in(); }

struct FirstChange : link::LineSink {
  explicit FirstChange(Picoseconds after) : after(after) {}
  void line_changed(const link::LineEvent& event) override {
    if (event.time >= after && !seen) seen = true, time = event.time;
  }
  Picoseconds after;
  Picoseconds time = 0;
  bool seen = false;
};

void run_benchmark(benchmark::State& state, const EmulatedRun& run) {
  rig::RigOptions options;
  options.board.hse_starts = run.crystal;
  options.board.exact = run.exact;
  options.board.engine = run.engine;
  for (auto _ : state) {
    auto started = std::chrono::steady_clock::now();
    rig::Rig rig(*run.image, options);
    module::Module module(fonts(), module::Timing{}, &rig.busy());
    rig.add_frame_sink(module);
    std::vector<std::unique_ptr<rig::Part>> parts;
    for (const std::string& text : run.parts) {
      const rig::PartRequest request = rig::parse_part(text);
      parts.push_back(rig::make_part(request));
      rig.i2c(request.bus_number).attach(*parts.back()->i2c_target());
    }
    if (run.from != 0) {
      rig.run(run.from, kQuiet);
      started = std::chrono::steady_clock::now();
    }
    const std::uint64_t skipped_before = rig.board().skipped_cycles();
    const rig::RunEnd end = run.span != 0 ? rig.run(run.span, run.span) : rig.run(kLimit, kQuiet);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    if (end != (run.span != 0 ? rig::RunEnd::TimeLimit : rig::RunEnd::Idle)) {
      state.SkipWithError((std::string("stopped early: ") + rig::describe(end)).c_str());
      break;
    }
    state.counters["emulated_s"] = static_cast<double>(rig.board().now() - run.from) * 1e-12;
    state.counters["skipped_cycles"] = static_cast<double>(rig.board().skipped_cycles() - skipped_before);
  }
}

}  // namespace

void register_emulated_run(const EmulatedRun& run, int repetitions) {
  benchmark::RegisterBenchmark(run.name.c_str(), [run](benchmark::State& state) { run_benchmark(state, run); })
      ->UseManualTime()
      ->MinTime(kMinTime)
      ->Repetitions(repetitions)
      ->ReportAggregatesOnly(true)
      ->Unit(benchmark::kMillisecond);
}

Landmarks landmarks(const board::ElfImage& image, Picoseconds after) {
  rig::Rig rig(image);
  module::Module module(fonts(), module::Timing{}, &rig.busy());
  rig.add_frame_sink(module);
  FirstChange first(after);
  rig.add_line_sink(first);
  if (rig.run(kLimit, kQuiet) != rig::RunEnd::Idle) throw std::runtime_error(image.path() + " does not reach idle");
  if (!first.seen) throw std::runtime_error(image.path() + ": no line changes after the time asked for");
  return {first.time, rig.board().now()};
}

}  // namespace vistrel::bench
