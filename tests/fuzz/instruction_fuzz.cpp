// Random Thumb-2 code on the core and on Unicorn in lockstep: the input is
// the starting registers and flags, then the code, run from flash with RAM
// beside it. Any difference the comparator does not name as the reference's
// known departure is a failure, reported with both states.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/reference/lockstep.h"

using namespace vistrel::core;

namespace {

constexpr std::uint32_t kFlash = 0x0800'0000, kRam = 0x2000'0000, kRamSize = 0x1000;
constexpr std::size_t kHeader = 14 * 4;  // R0-R12 and the flags
constexpr std::size_t kMostCode = 1024;

std::uint32_t word(const std::uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Values with bit 31 clear point into RAM, so that loads and stores land
// somewhere; the others are used as they are.
std::uint32_t register_value(std::uint32_t raw) { return raw >> 31 ? raw : kRam + (raw % kRamSize); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kHeader + 2 || size > kHeader + kMostCode) return -1;
  Registers regs;
  for (int i = 0; i < 13; ++i) regs.r[i] = register_value(word(data + 4 * i));
  regs.apsr = word(data + 52) & 0xF800'0000;
  regs.r[kSp] = kRam + kRamSize / 2;
  regs.other_sp = kRam + kRamSize - 0x100;
  regs.r[kPc] = kFlash;
  // past the code, BKPT ends the run
  Region flash{kFlash, std::vector<std::uint8_t>(0x1000), false};
  for (std::size_t i = 0; i + 1 < flash.bytes.size(); i += 2) {
    flash.bytes[i] = 0x00;
    flash.bytes[i + 1] = 0xBE;
  }
  std::copy(data + kHeader, data + size, flash.bytes.begin());
  Region ram{kRam, std::vector<std::uint8_t>(kRamSize), true};
  for (std::size_t i = 0; i < kRamSize; ++i) ram.bytes[i] = static_cast<std::uint8_t>(i * 37 + 11);
  const LockstepRun run = run_lockstep({flash, ram}, regs, 2000);
  if (run.difference) {
    std::fprintf(stderr, "lockstep: %s\n", run.difference->c_str());
    std::abort();
  }
  return 0;
}
