// The same image on QEMU's stm32vldiscovery board, run to the same point:
// the firmware's idle loop, seen by polling the core's PC through QEMU's
// monitor. Timed from `cont` (QEMU starts paused, so its own start-up is
// left out, as the rig's is) until the PC sits in the idle loop.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "board/elf_image.h"

namespace vistrel::bench {

inline constexpr const char* kQemuProgram = "qemu-system-arm";

// The branch to itself that ends `main`, read from the image's code.
std::optional<std::uint32_t> idle_loop_address(const board::ElfImage& image);

void register_qemu_run(const std::string& name, const std::string& elf, std::uint32_t idle, const std::string& dir,
                       int repetitions);

}  // namespace vistrel::bench
