#include "startup_bench.h"

#include <benchmark/benchmark.h>

#include <chrono>

#include "module/module.h"
#include "report.h"
#include "rig/rig.h"
#include "tool_bench.h"

namespace vistrel::bench {

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

struct Phases {
  double setup = 0, fonts = 0, emulation = 0, teardown = 0;
};

// One run as the command makes it, each phase timed on its own.
Phases timed_run(const board::ElfImage& image) {
  Phases phases;
  auto started = Clock::now();
  auto rig = std::make_unique<rig::Rig>(image);
  auto module = std::make_unique<module::Module>(module::FontSet::built_in(), module::Timing{}, &rig->busy());
  rig->add_frame_sink(*module);
  phases.setup = since(started);

  started = Clock::now();
  const module::FontSet& fonts = module::FontSet::built_in();
  for (const module::Font* font : {&fonts.five_by_seven(), &fonts.six_by_twelve(), &fonts.eight_by_sixteen(),
                                   &fonts.twelve_dot(), &fonts.sixteen_dot()})
    benchmark::DoNotOptimize(font->box());
  phases.fonts = since(started);

  started = Clock::now();
  if (rig->run(board::millis(60'000), board::millis(2'000)) != rig::RunEnd::Idle)
    throw std::runtime_error(image.path() + " does not reach idle");
  rig->finish();
  phases.emulation = since(started);

  started = Clock::now();
  module.reset();
  rig.reset();
  phases.teardown = since(started);
  return phases;
}

}  // namespace

void register_process_start(const std::string& program, const std::string& empty, const std::string& dir,
                            int repetitions) {
  register_tool_run({names::kToMain, {program}, std::nullopt, {}}, dir, repetitions);
  register_tool_run({names::kEmptyProcess, {empty}, 0, {}}, dir, repetitions);
}

void register_run_phases(std::shared_ptr<const board::ElfImage> image, int repetitions) {
  benchmark::RegisterBenchmark(names::kPhases,
                               [image](benchmark::State& state) {
                                 Phases sum;
                                 for (auto _ : state) {
                                   const Phases one = timed_run(*image);
                                   state.SetIterationTime(one.setup + one.fonts + one.emulation + one.teardown);
                                   sum.setup += one.setup, sum.fonts += one.fonts;
                                   sum.emulation += one.emulation, sum.teardown += one.teardown;
                                 }
                                 const auto average = [&](double total) {
                                   return benchmark::Counter(total, benchmark::Counter::kAvgIterations);
                                 };
                                 state.counters["setup_s"] = average(sum.setup);
                                 state.counters["fonts_s"] = average(sum.fonts);
                                 state.counters["emulation_s"] = average(sum.emulation);
                                 state.counters["teardown_s"] = average(sum.teardown);
                               })
      ->UseManualTime()
      ->MinTime(0.2)
      ->Repetitions(repetitions)
      ->ReportAggregatesOnly(true)
      ->Unit(benchmark::kMillisecond);
}

}  // namespace vistrel::bench
