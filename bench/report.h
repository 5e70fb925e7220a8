// The table `make bench` prints, made from what the benchmarks measured.
#pragma once

#include <cstdint>
#include <string>

#include "board/time.h"
#include "frame_timing.h"
#include "results.h"
#include "table.h"
#include "vcd_repeat.h"

namespace vistrel::bench {

// The benchmarks' names, shared by their registration and the table.
namespace names {
inline constexpr const char* kDemoFast = "demonstration/fast";
inline constexpr const char* kDemoExact = "demonstration/exact";
inline constexpr const char* kFramesFast = "frame_phase/fast";
inline constexpr const char* kFramesExact = "frame_phase/exact";
inline constexpr const char* kNoCrystalFast = "no_crystal/fast";
inline constexpr const char* kNoCrystalExact = "no_crystal/exact";
inline constexpr const char* kCounterFast = "counter/fast";
inline constexpr const char* kTickFast = "tick_interrupt/fast";
inline constexpr const char* kTickExact = "tick_interrupt/exact";
inline constexpr const char* kClockFast = "clock_example/fast";
inline constexpr const char* kClockExact = "clock_example/exact";
inline constexpr const char* kHalFast = "hal_project/fast";
inline constexpr const char* kHalExact = "hal_project/exact";
inline constexpr const char* kDemoFastUnicorn = "demonstration/fast/unicorn";
inline constexpr const char* kDemoExactUnicorn = "demonstration/exact/unicorn";
inline constexpr const char* kClockExactUnicorn = "clock_example/exact/unicorn";
inline constexpr const char* kHalFastUnicorn = "hal_project/fast/unicorn";
inline constexpr const char* kHalExactUnicorn = "hal_project/exact/unicorn";
inline constexpr const char* kQemu = "qemu/demonstration";
inline constexpr const char* kRunCommand = "vistrel_sim_run";
inline constexpr const char* kCtest = "ctest";
inline constexpr const char* kDecode = "decode/vistrel_sim";
inline constexpr const char* kSigrok = "decode/sigrok_cli";
inline constexpr const char* kReadFloor = "decode/read_and_count_lines";
inline constexpr const char* kToMain = "startup/to_main_and_out";
inline constexpr const char* kEmptyProcess = "startup/empty_process";
inline constexpr const char* kPhases = "startup/run_phases";
inline constexpr const char* kBareLoop = "store_cost/bare_loop";
inline constexpr const char* kLoadLoop = "store_cost/load_loop";
inline constexpr const char* kStoreLoop = "store_cost/store_loop";
inline constexpr const char* kCoreSpeed = "core_speed/own_core";
inline constexpr const char* kUnicornSpeed = "core_speed/unicorn";
inline constexpr const char* kUnicornHookedSpeed = "core_speed/unicorn_hooked";
}  // namespace names

// What the bench learnt before the benchmarks ran.
struct Setup {
  int repetitions = 0;
  board::Picoseconds first_frame = 0;  // where the frame phase begins
  board::Picoseconds idle = 0;         // where the demonstration reaches its idle loop
  std::string qemu_skipped;            // why there is no QEMU row; "" when there is one
  std::uint32_t idle_loop = 0;
  WrittenVcd decoded;  // the VCD `vistrel-sim decode` reads
  std::string sigrok_skipped;
  std::string sigrok_input;  // sigrok-cli's input format and options
  WrittenVcd sigrok_decoded;
};

// `one_cycle`: the same link timing with every instruction a cycle.
Table make_table(const Results& results, const Setup& setup, const LinkTiming& timing, const LinkTiming& one_cycle);

}  // namespace vistrel::bench
