#include "store_bench.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "report.h"
#include "rig/rig.h"
#include "tool_bench.h"

namespace vistrel::bench {

namespace {

constexpr std::uint32_t kIterations = 1'000'000;

void run_loop(benchmark::State& state, const std::shared_ptr<const board::ElfImage>& image, const char* function) {
  rig::Rig rig(*image);
  if (rig.run(board::millis(20'000), board::millis(12'000)) != rig::RunEnd::Idle) {
    state.SkipWithError("the cycle-loop image does not reach its idle loop");
    return;
  }
  for (auto _ : state) {
    const auto started = std::chrono::steady_clock::now();
    const bool returned = rig.call(function, {kIterations, 0, 0}, rig.board().now() + board::millis(60'000));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    state.SetIterationTime(seconds);
    if (!returned) {
      state.SkipWithError((std::string(function) + " did not return").c_str());
      break;
    }
    state.counters["ns_per_iteration"] = seconds * 1e9 / kIterations;
  }
}

}  // namespace

void register_store_cost(const std::string& path, int repetitions) {
  const auto image = std::make_shared<const board::ElfImage>(board::ElfImage::load(path));
  const std::pair<const char*, const char*> loops[] = {
      {names::kBareLoop, "loop_alu"}, {names::kLoadLoop, "loop_load"}, {names::kStoreLoop, "loop_store"}};
  for (const auto& [name, function] : loops)
    register_single_runs(
        name, [image, function = function](benchmark::State& state) { run_loop(state, image, function); }, repetitions);
}

}  // namespace vistrel::bench
