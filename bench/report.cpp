#include "report.h"

namespace vistrel::bench {

namespace {

std::string host_time(double seconds) {
  return seconds < 1 ? format("%.1f ms", seconds * 1e3) : format("%.2f s", seconds);
}

std::string us_text(Picoseconds t) { return format("%.1f µs", board::to_micros(t)); }

std::string signed_micros(double us) { return format("%+.1f µs", us); }

std::string mib(double kib) { return format("%.1f MiB", kib / 1024); }

std::string millions(double n) { return format("%.2f M", n / 1e6); }

// A row per emulated run: host time, emulated time, their ratio.
void emulated_row(Table& table, const Results& results, const char* name, std::string what) {
  const Measured* m = results.find(name);
  if (m == nullptr) return;
  if (!m->error.empty()) return table.add({std::move(what), "", "", "", "failed: " + m->error});
  const double emulated = m->counter("emulated_s");
  const double skipped = m->counter("skipped_cycles");
  table.add({std::move(what), "host " + host_time(m->seconds), format("emulated %.3f ms", emulated * 1e3),
             format("%.2f× real time", emulated / m->seconds),
             skipped > 0 ? millions(skipped) + " cycles fast-forwarded" : "every instruction executed"});
}

void emulation_rows(Table& table, const Results& results, const Setup& setup) {
  table.section(format("1. Emulated time ÷ host time, %d runs each, median; with the simulated module on the link",
                       setup.repetitions));
  emulated_row(table, results, names::kDemoFast, "demonstration, reset to idle, fast");
  emulated_row(table, results, names::kDemoExact, "demonstration, reset to idle, exact");
  const std::string phase = format("frame phase, %.3f ms to idle", board::to_micros(setup.first_frame) / 1e3);
  emulated_row(table, results, names::kFramesFast, phase + ", fast");
  emulated_row(table, results, names::kFramesExact, phase + ", exact");
  emulated_row(table, results, names::kNoCrystalFast, "--no-crystal, reset to idle, fast");
  emulated_row(table, results, names::kNoCrystalExact, "--no-crystal, reset to idle, exact");
  emulated_row(table, results, names::kCounterFast, "counter (100 numbers, 100 ms apart), fast");
  emulated_row(table, results, names::kTickFast, "1 kHz SysTick interrupt, WFI delays, reset to idle, fast");
  emulated_row(table, results, names::kTickExact, "1 kHz SysTick interrupt, WFI delays, reset to idle, exact");
  emulated_row(table, results, names::kClockFast, "clock example: TIM2 each second, USART1, WFI, to idle, fast");
  emulated_row(table, results, names::kClockExact, "clock example: TIM2 each second, USART1, WFI, to idle, exact");
  emulated_row(table, results, names::kHalFast, "HAL-shaped project: HAL_Delay polling the tick, LM75, 10 s, fast");
  emulated_row(table, results, names::kHalExact, "HAL-shaped project: HAL_Delay polling the tick, LM75, 10 s, exact");
  emulated_row(table, results, names::kDemoFastUnicorn, "on Unicorn: demonstration, reset to idle, fast");
  emulated_row(table, results, names::kDemoExactUnicorn, "on Unicorn: demonstration, reset to idle, exact");
  emulated_row(table, results, names::kClockExactUnicorn, "on Unicorn: clock example, to idle, exact");
  emulated_row(table, results, names::kHalFastUnicorn, "on Unicorn: HAL-shaped project, 10 s, fast");
  emulated_row(table, results, names::kHalExactUnicorn, "on Unicorn: HAL-shaped project, 10 s, exact");
}

void qemu_rows(Table& table, const Results& results, const Setup& setup) {
  table.section("2. The demonstration on QEMU (-M stm32vldiscovery), reset to idle, against the board's time");
  const Measured* qemu = results.find(names::kQemu);
  if (!setup.qemu_skipped.empty()) return table.add({"QEMU", "", "", "", "skipped: " + setup.qemu_skipped});
  if (qemu == nullptr) return table.add({"QEMU", "", "", "", "not run"});
  if (!qemu->error.empty()) return table.add({"QEMU", "", "", "", "failed: " + qemu->error});
  const Measured* fast = results.find(names::kDemoFast);
  const Measured* exact = results.find(names::kDemoExact);
  const double board_time = static_cast<double>(setup.idle) * 1e-12;
  std::string versus;
  if (fast && fast->error.empty()) versus += format(", %.1f× fast", qemu->seconds / fast->seconds);
  if (exact && exact->error.empty()) versus += format(", %.2f× exact", qemu->seconds / exact->seconds);
  versus = versus.empty() ? "" : "vistrel ÷ QEMU:" + versus.substr(1);
  table.add({format("QEMU, idle loop at 0x%08X found in main", setup.idle_loop), "host " + host_time(qemu->seconds),
             format("board %.3f ms", board_time * 1e3), format("%.2f× real time", board_time / qemu->seconds), versus});
  table.add({"", "", "", "", "QEMU's guest clock runs at host speed;"});
  table.add({"", "", "", "", "no RCC or GPIO model: on HSI, BUSY low;"});
  table.add({"", "", "", "", "SysTick at 24 MHz / 8: waits last 3×"});
}

// "floor: ..." from a benchmark that measured one, or "".
std::string floor_of(const Measured* floor, const std::string& what) {
  return floor && floor->error.empty() ? "floor " + host_time(floor->seconds) + ", " + what : "";
}

void end_to_end_rows(Table& table, const Results& results, const Setup& setup) {
  table.section("3. End to end, wall time of the process; the floor: a C++ program that does nothing");
  const std::string floor = floor_of(results.find(names::kEmptyProcess), "an empty C++ program");
  if (const Measured* run = results.find(names::kRunCommand)) {
    if (run->error.empty())
      table.add({"vistrel-sim run Vistrel.elf", "wall " + host_time(run->seconds), floor, "",
                 format("median of %d; peak ", setup.repetitions) + mib(run->counter("peak_kib"))});
    else
      table.add({"vistrel-sim run Vistrel.elf", "", "", "", "failed: " + run->error});
  }
  if (const Measured* start = results.find(names::kToMain))
    table.add({"vistrel-sim with no command: to main and out", "wall " + host_time(start->seconds), floor, "",
               start->error.empty() ? format("median of %d", setup.repetitions) : "failed: " + start->error});
  if (const Measured* ctest = results.find(names::kCtest))
    table.add({"ctest --test-dir build", "wall " + host_time(ctest->seconds), "", "",
               "one run; " + (ctest->error.empty() ? ctest->label : "failed: " + ctest->error)});
}

void decode_row(Table& table, const Measured* m, std::string what, const WrittenVcd& vcd) {
  if (m == nullptr) return;
  if (!m->error.empty()) return table.add({std::move(what), "", "", "", "failed: " + m->error});
  const double mb = static_cast<double>(vcd.bytes) / 1e6;
  const std::string peak = m->counters.count("peak_kib") ? "peak " + mib(m->counter("peak_kib")) + "; " : "";
  table.add(
      {std::move(what), "host " + host_time(m->seconds),
       format("%.1f MB, ", mb) + millions(static_cast<double>(vcd.changes)) + " changes",
       format("%.1f MB/s, ", mb / m->seconds) + millions(static_cast<double>(vcd.changes) / m->seconds) + " changes/s",
       peak + m->label});
}

void decode_rows(Table& table, const Results& results, const Setup& setup) {
  table.section(
      format("4. Decoding a %.0f MB VCD: the demonstration's, repeated with shifted time stamps; %d runs, "
             "median",
             static_cast<double>(setup.decoded.bytes) / 1e6, setup.repetitions));
  decode_row(table, results.find(names::kDecode), "vistrel-sim decode", setup.decoded);
  decode_row(table, results.find(names::kReadFloor), "floor: the file read and its lines counted", setup.decoded);
  if (!setup.sigrok_skipped.empty()) return table.add({"sigrok-cli", "", "", "", "skipped: " + setup.sigrok_skipped});
  decode_row(table, results.find(names::kSigrok),
             format("sigrok-cli -I %s -P i2c, first %.0f MB", setup.sigrok_input.c_str(),
                    static_cast<double>(setup.sigrok_decoded.bytes) / 1e6),
             setup.sigrok_decoded);
}

void span_row(Table& table, std::string what, const Span& span, Picoseconds expected, const char* why) {
  if (span.count == 0) return table.add({std::move(what), "none", "", "", ""});
  table.add({std::move(what), us_text(span.min) + " to " + us_text(span.max), us_text(expected) + " " + why,
             signed_micros(board::to_micros(span.min) - board::to_micros(expected)) + " to " +
                 signed_micros(board::to_micros(span.max) - board::to_micros(expected)),
             format("%zu phases", span.count)});
}

void timing_rows(Table& table, const LinkTiming& timing, const LinkTiming& one_cycle) {
  // Of a frame's (350 + 900·n) µs, the half-period before the start
  // condition and the two after the stop condition lie outside it.
  constexpr double kOutside = 150;
  table.section(
      "5. Link timing of the demonstration under the cycle model: start condition to stop condition, against "
      "(350 + 900·n) µs, the whole frame, and (200 + 900·n) µs, its part from start to stop; and with every "
      "instruction one cycle");
  for (std::size_t i = 0; i < timing.frames.size(); ++i) {
    const FrameTime& f = timing.frames[i];
    const double beyond = board::to_micros(f.measured) - board::to_micros(f.expected) + kOutside;
    const std::string one = i < one_cycle.frames.size() ? us_text(one_cycle.frames[i].measured) + " one-cycle" : "";
    table.add({format("frame %zu, %zu bytes", i + 1, f.bytes), us_text(f.measured), us_text(f.expected) + " expected",
               signed_micros(board::to_micros(f.measured) - board::to_micros(f.expected)),
               signed_micros(beyond) + " against (200 + 900·n) µs; " + one});
  }
  const Picoseconds half_period = board::micros(50);
  span_row(table, "clock high, bit clocks", timing.clock_high, half_period, "half-period");
  span_row(table, "clock low, before a bit", timing.clock_low, half_period, "half-period");
  span_row(table, "clock low, before the stop", timing.before_stop, 2 * half_period, "data falls between");
  span_row(table, "clock high, one-cycle model", one_cycle.clock_high, half_period, "half-period");
  span_row(table, "clock low, one-cycle model", one_cycle.clock_low, half_period, "half-period");
  table.add({"peak stack use", format("%u bytes", static_cast<unsigned>(timing.stack_used)), "1024 bytes of stack",
             format("%u bytes to spare", static_cast<unsigned>(1024 - timing.stack_used)),
             "the lowest stack pointer the board saw"});
}

void phase_rows(Table& table, const Results& results, const Setup& setup) {
  table.section(
      format("6. The phases of a run of the demonstration in this process, fast; %d runs, median", setup.repetitions));
  const Measured* m = results.find(names::kPhases);
  if (m == nullptr) return;
  if (!m->error.empty()) return table.add({"run phases", "", "", "", "failed: " + m->error});
  struct Phase {
    const char* counter;
    const char* what;
    const char* floor;
  };
  static constexpr Phase kPhases[] = {
      {"setup_s", "set-up: image, board, rig, module", "floor 0: nothing read, nothing decoded past the image"},
      {"fonts_s", "fonts: the five looked up", "floor 0: the glyphs built in"},
      {"emulation_s", "emulation: reset to idle", ""},
      {"teardown_s", "tear-down: module, rig, board", ""}};
  for (const Phase& phase : kPhases)
    table.add({phase.what, "host " + host_time(m->counter(phase.counter)), phase.floor, "", ""});
  table.add({"before main: the process started", "section 3",
             floor_of(results.find(names::kEmptyProcess), "an empty C++ program"), "", ""});
}

void store_rows(Table& table, const Results& results, const Setup& setup) {
  table.section(
      format("7. A store to RAM: loops of a million iterations from the cycle-loop image, the loop "
             "alone, with a load, with a store; %d runs, median",
             setup.repetitions));
  const Measured* bare = results.find(names::kBareLoop);
  const Measured* load = results.find(names::kLoadLoop);
  const Measured* store = results.find(names::kStoreLoop);
  for (const Measured* m : {bare, load, store})
    if (m == nullptr || !m->error.empty())
      return table.add({"store cost", "", "", "", m ? "failed: " + m->error : "not run"});
  const double per_bare = bare->counter("ns_per_iteration");
  const double per_load = load->counter("ns_per_iteration") - per_bare;
  const double per_store = store->counter("ns_per_iteration") - per_bare;
  table.add({"str r2, [sp]: one store, its instruction counted", format("%.1f ns a store", per_store),
             format("floor %.1f ns: ldr r2, [sp] the same way", per_load), format("%.0f× a load", per_store / per_load),
             format("subs, bne alone: %.1f ns an iteration", per_bare)});
}

// Section 8: the own core, not yet the board's engine, beside Unicorn on the same loops.
void core_rows(Table& table, const Results& results, const Setup& setup) {
  table.section(
      format("8. The own core's raw speed: the cycle-loop image's hot loops on plain flash and RAM, "
             "no peripherals; %d runs, median",
             setup.repetitions));
  const Measured* own = results.find(names::kCoreSpeed);
  const Measured* unicorn = results.find(names::kUnicornSpeed);
  const Measured* hooked = results.find(names::kUnicornHookedSpeed);
  for (const Measured* m : {own, unicorn, hooked})
    if (m == nullptr || !m->error.empty())
      return table.add({"core speed", "", "", "", m ? "failed: " + m->error : "not run"});
  const double mine = own->counter("instructions_per_second");
  const double plain = unicorn->counter("instructions_per_second"),
               with_hook = hooked->counter("instructions_per_second");
  table.add({"sim/core step(), one instruction a call", format("%.0f M instructions/s", mine / 1e6),
             format("Unicorn 2.0.1: %.0f M/s without a hook, %.0f M/s with one", plain / 1e6, with_hook / 1e6),
             format("%.2f× Unicorn hooked", mine / with_hook), "the board still runs on Unicorn"});
}

}  // namespace

Table make_table(const Results& results, const Setup& setup, const LinkTiming& timing, const LinkTiming& one_cycle) {
  Table table;
  emulation_rows(table, results, setup);
  qemu_rows(table, results, setup);
  end_to_end_rows(table, results, setup);
  decode_rows(table, results, setup);
  timing_rows(table, timing, one_cycle);
  phase_rows(table, results, setup);
  store_rows(table, results, setup);
  core_rows(table, results, setup);
  return table;
}

}  // namespace vistrel::bench
