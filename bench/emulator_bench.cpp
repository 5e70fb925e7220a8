// How fast the host runs the emulated board and the link decoder: emulated
// milliseconds per host second for the demonstration from reset, and decoded
// link bytes per host second.
#include <benchmark/benchmark.h>

#include "link/frame_decoder.h"
#include "rig/rig.h"

namespace {

using vistrel::board::millis;
using vistrel::board::Picoseconds;

void DemoFromReset(benchmark::State& state) {
  const auto image = vistrel::board::ElfImage::load(VISTREL_ELF);
  double emulated_ms = 0;
  for (auto _ : state) {
    vistrel::rig::Rig rig(image);
    rig.run(millis(20'000), millis(2'000));
    emulated_ms += static_cast<double>(rig.board().now()) / millis(1);
  }
  state.counters["emulated_ms_per_s"] = benchmark::Counter(emulated_ms, benchmark::Counter::kIsRate);
}
BENCHMARK(DemoFromReset)->Unit(benchmark::kMillisecond);

struct Count : vistrel::link::FrameSink {
  std::size_t bytes = 0;
  void frame(const vistrel::link::Frame& f) override { bytes += f.bytes.size(); }
  void fault(const vistrel::link::LinkFault&) override {}
};

void DecodeFrames(benchmark::State& state) {
  std::vector<vistrel::link::LineEvent> events;
  Picoseconds t = 0;
  auto edge = [&](vistrel::link::Line line, bool level) { events.push_back({t += millis(1) / 20, line, level}); };
  using vistrel::link::Line;
  edge(Line::Data, true);
  for (int frame = 0; frame < 100; ++frame) {
    edge(Line::Clock, true), edge(Line::Data, false), edge(Line::Clock, false);
    for (int byte = 0; byte < 20; ++byte)
      for (int bit = 0; bit < 9; ++bit)
        edge(Line::Data, (byte >> (bit % 8)) & 1), edge(Line::Clock, true), edge(Line::Clock, false);
    edge(Line::Data, false), edge(Line::Clock, true), edge(Line::Data, true), edge(Line::Clock, false);
  }
  std::size_t bytes = 0;
  for (auto _ : state) {
    Count count;
    vistrel::link::FrameDecoder decoder(count);
    for (const auto& e : events) decoder.line_changed(e);
    bytes += count.bytes;
  }
  state.counters["bytes_per_s"] = benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kIsRate);
}
BENCHMARK(DecodeFrames);

}  // namespace
