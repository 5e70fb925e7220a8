#include "frame_timing.h"

#include <algorithm>
#include <optional>

#include "module/module.h"
#include "rig/rig.h"

namespace vistrel::bench {

namespace {

using board::micros;
using board::millis;

struct Recording : link::LineSink, link::FrameSink {
  std::vector<link::LineEvent> lines;
  std::vector<link::Frame> frames;
  void line_changed(const link::LineEvent& event) override { lines.push_back(event); }
  void frame(const link::Frame& frame) override { frames.push_back(frame); }
  void fault(const link::LinkFault&) override {}
};

// The clock phases between a frame's start condition and its stop
// condition. The high phases of the start and of the stop are left out, and
// the low phase before the stop is kept apart: each holds a data change of
// the start or stop, with a half-period of its own.
void add_phases(const std::vector<link::LineEvent>& lines, const link::Frame& frame, LinkTiming& timing) {
  std::optional<Picoseconds> rose, fell;
  std::vector<Picoseconds> low;
  for (const link::LineEvent& e : lines) {
    if (e.line != link::Line::Clock || e.time <= frame.start) continue;
    if (e.time >= frame.end) break;
    if (e.level) {
      if (fell) low.push_back(e.time - *fell);
      rose = e.time;
    } else {
      if (rose) timing.clock_high.add(e.time - *rose);
      fell = e.time;
    }
  }
  if (low.empty()) return;
  timing.before_stop.add(low.back());
  low.pop_back();
  for (const Picoseconds length : low) timing.clock_low.add(length);
}

}  // namespace

void Span::add(Picoseconds length) {
  min = std::min(min, length);
  max = std::max(max, length);
  ++count;
}

LinkTiming measure_link_timing(const board::ElfImage& image, bool one_cycle) {
  const module::FontSet& fonts = module::FontSet::built_in();
  rig::RigOptions options;
  if (one_cycle) {
    options.board.cycle_model = board::CycleModel::OneCycle;
    options.board.hse_startup = micros(500);
  }
  rig::Rig rig(image, options);
  module::Module module(fonts, module::Timing{}, &rig.busy());
  Recording recording;
  rig.add_frame_sink(module);
  rig.add_frame_sink(recording);
  rig.add_line_sink(recording);
  rig.run(millis(60'000), millis(2'000));
  rig.finish();

  LinkTiming timing;
  if (const auto top = image.symbol("_estack")) timing.stack_used = top->address - rig.board().lowest_stack_pointer();
  for (const link::Frame& frame : recording.frames) {
    timing.frames.push_back({frame.bytes.size(), frame.end - frame.start, micros(350 + 900 * frame.bytes.size())});
    add_phases(recording.lines, frame, timing);
  }
  return timing;
}

}  // namespace vistrel::bench
