// `make bench`: how fast the host runs the emulated board, the same image on
// QEMU, the command line tools and the tests, how fast recorded waveforms are
// decoded, and the link's timing as the pins show it. Google Benchmark times
// every measured run (manual time, several repetitions, the median); the
// results come out as one table on standard output, progress on standard
// error.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <iostream>
#include <memory>

#include "core_bench.h"
#include "emulation_bench.h"
#include "process.h"
#include "qemu_bench.h"
#include "read_floor.h"
#include "report.h"
#include "startup_bench.h"
#include "store_bench.h"
#include "tool_bench.h"
#include "workspace.h"

namespace {

using namespace vistrel::bench;
using vistrel::board::ElfImage;
using vistrel::board::millis;

constexpr int kRepetitions = 5;
constexpr std::uint64_t kDecodedBytes = 100'000'000;
// sigrok-cli reads a VCD as samples at its time scale (1 ns here), about
// 16 s of host time per emulated second of this link: samples of 1 µs (still
// 50 to a half-period) and a tenth of the file keep it to seconds.
constexpr std::uint64_t kSigrokBytes = 10'000'000;
constexpr const char* kSigrokInput = "vcd:downsample=1000";

void register_emulation(Setup& setup) {
  const auto demo = std::make_shared<const ElfImage>(ElfImage::load(VISTREL_ELF));
  const auto counter = std::make_shared<const ElfImage>(ElfImage::load(VISTREL_COUNTER_ELF));
  const auto tick = std::make_shared<const ElfImage>(ElfImage::load(VISTREL_TICK_ELF));
  const auto clock = std::make_shared<const ElfImage>(ElfImage::load(VISTREL_CLOCK_ELF));
  const auto hal = std::make_shared<const ElfImage>(ElfImage::load(VISTREL_HAL_PROJECT_ELF));
  const Landmarks demo_run = landmarks(*demo, millis(1'000));
  setup.first_frame = demo_run.first_change;
  setup.idle = demo_run.idle;
  using namespace names;
  register_emulated_run({kDemoFast, demo, true, false, 0}, kRepetitions);
  register_emulated_run({kDemoExact, demo, true, true, 0}, kRepetitions);
  register_emulated_run({kFramesFast, demo, true, false, setup.first_frame}, kRepetitions);
  register_emulated_run({kFramesExact, demo, true, true, setup.first_frame}, kRepetitions);
  register_emulated_run({kNoCrystalFast, demo, false, false, 0}, kRepetitions);
  register_emulated_run({kNoCrystalExact, demo, false, true, 0}, kRepetitions);
  register_emulated_run({kCounterFast, counter, true, false, 0}, kRepetitions);
  register_emulated_run({kTickFast, tick, true, false, 0}, kRepetitions);
  register_emulated_run({kTickExact, tick, true, true, 0}, kRepetitions);
  register_emulated_run({kClockFast, clock, true, false, 0}, kRepetitions);
  register_emulated_run({kClockExact, clock, true, true, 0}, kRepetitions);
  // it never idles: ten seconds of its blink and its lines
  const std::vector<std::string> sensor = {"lm75@I2C1,celsius=25.5"};
  register_emulated_run({kHalFast, hal, true, false, 0, millis(10'000), sensor}, kRepetitions);
  register_emulated_run({kHalExact, hal, true, true, 0, millis(10'000), sensor}, kRepetitions);
  // the same on the reference engine, side by side
  constexpr auto kUnicorn = vistrel::board::EngineKind::Unicorn;
  register_emulated_run({kDemoFastUnicorn, demo, true, false, 0, 0, {}, kUnicorn}, kRepetitions);
  register_emulated_run({kDemoExactUnicorn, demo, true, true, 0, 0, {}, kUnicorn}, kRepetitions);
  register_emulated_run({kClockExactUnicorn, clock, true, true, 0, 0, {}, kUnicorn}, kRepetitions);
  register_emulated_run({kHalFastUnicorn, hal, true, false, 0, millis(10'000), sensor, kUnicorn}, kRepetitions);
  register_emulated_run({kHalExactUnicorn, hal, true, true, 0, millis(10'000), sensor, kUnicorn}, kRepetitions);
  register_run_phases(demo, kRepetitions);
  register_store_cost(VISTREL_CYCLE_LOOPS_ELF, kRepetitions);
  register_core_speed(VISTREL_CYCLE_LOOPS_ELF, kRepetitions);
}

void register_qemu(Setup& setup, const Workspace& workspace) {
  const auto idle = idle_loop_address(ElfImage::load(VISTREL_ELF));
  if (!on_path(kQemuProgram))
    setup.qemu_skipped = std::string(kQemuProgram) + " is not installed (scripts/install-deps.sh bench installs it)";
  else if (!idle)
    setup.qemu_skipped = std::string("no branch to itself in main of ") + VISTREL_ELF;
  if (!setup.qemu_skipped.empty()) {
    std::cerr << "bench: QEMU skipped: " << setup.qemu_skipped << '\n';
    return;
  }
  setup.idle_loop = *idle;
  register_qemu_run(names::kQemu, VISTREL_ELF, setup.idle_loop, workspace.dir(), kRepetitions);
}

void register_tools(Setup& setup, const Workspace& workspace) {
  register_tool_run({names::kRunCommand, {VISTREL_SIM, "run", VISTREL_ELF}, 0, {}}, workspace.dir(), kRepetitions);
  register_process_start(VISTREL_SIM, VISTREL_EMPTY_PROGRAM, workspace.dir(), kRepetitions);
  register_tool_run({names::kCtest,
                     {VISTREL_CTEST, "--test-dir", VISTREL_BUILD_DIR},
                     std::nullopt,
                     [](const std::string& output) { return last_line_with(output, "tests passed"); }},
                    workspace.dir(), 1);

  const std::string recorded = workspace.file("demonstration.vcd");
  const Finished run = run_to_end({VISTREL_SIM, "run", VISTREL_ELF, "--vcd", recorded});
  if (run.exit_status != 0)
    throw std::runtime_error("vistrel-sim run --vcd exited with " + std::to_string(run.exit_status));
  const std::string decoded = workspace.file("decoded.vcd");
  setup.decoded = repeat_vcd(recorded, decoded, kDecodedBytes);
  register_read_floor(decoded, kRepetitions);
  register_tool_run({names::kDecode,
                     {VISTREL_SIM, "decode", decoded},
                     0,
                     [](const std::string& output) {
                       const std::string line = last_line_with(output, " frames, ");
                       const std::size_t from = line.find(": ") == std::string::npos ? 0 : line.find(": ") + 2;
                       return line.substr(from, line.find(" from ") - from);
                     }},
                    workspace.dir(), kRepetitions);

  if (!on_path("sigrok-cli")) {
    setup.sigrok_skipped = "sigrok-cli is not installed";
    return;
  }
  setup.sigrok_input = kSigrokInput;
  const std::string cut = workspace.file("decoded_cut.vcd");
  setup.sigrok_decoded = repeat_vcd(recorded, cut, kSigrokBytes);
  register_tool_run(
      {names::kSigrok,
       {"sigrok-cli", "-I", kSigrokInput, "-i", cut, "-P", "i2c:scl=SCL:sda=SDA"},
       0,
       [](const std::string& output) { return std::to_string(lines_with(output, ": Stop")) + " stop conditions"; }},
      workspace.dir(), kRepetitions);
}

// The runs in this process build and tear down a board each, about 1.3 MB
// of heap. Left to itself, glibc hands that back to the kernel at the
// tear-down or not depending on what else lies at the top of the heap, and
// a run that gets it back page by page pays some 300 page faults: 15 % of
// the tick's fast run, moved by any allocation anywhere. Heap kept, the
// rows time the emulation alone, as a run of vistrel-sim does it once.
void keep_heap() {
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
}

}  // namespace

int main(int argc, char** argv) {
  keep_heap();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  try {
    Workspace workspace;
    Setup setup;
    setup.repetitions = kRepetitions;
    std::cerr << "bench: preparing in " << workspace.dir() << '\n';
    register_emulation(setup);
    register_qemu(setup, workspace);
    register_tools(setup, workspace);

    Results results;
    benchmark::RunSpecifiedBenchmarks(&results);
    const ElfImage demo = ElfImage::load(VISTREL_ELF);
    make_table(results, setup, measure_link_timing(demo, false), measure_link_timing(demo, true)).print(std::cout);
  } catch (const std::exception& error) {
    std::cerr << "vistrel_bench: " << error.what() << '\n';
    return 1;
  }
  return 0;
}
