// The own core's raw speed beside Unicorn's: the hot loops of the cycle-loop
// image (ALU, loads, stores, LDM/STM, IT blocks, a run of 32-bit
// instructions) called from outside, on plain flash and RAM, no peripherals,
// in instructions a second; Unicorn without a hook and with one on every
// instruction, as the board's exact mode runs it.
#pragma once

#include <string>

namespace vistrel::bench {

// Benchmarks names::kCoreSpeed, kUnicornSpeed and kUnicornHookedSpeed; counter
// "instructions_per_second".
void register_core_speed(const std::string& image, int repetitions);

}  // namespace vistrel::bench
