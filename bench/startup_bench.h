// Where the time of `vistrel-sim run` goes, phase by phase: the process
// up to main and out again, with no command (beside a C++ program that does
// nothing, the floor of any process); and in this process the set-up (the
// image loaded, the board, rig and module built), the fonts of the texts,
// the emulation to the idle loop, and the tear-down.
#pragma once

#include <memory>
#include <string>

#include "board/elf_image.h"

namespace vistrel::bench {

// Processes kToMain (`program` with no arguments) and kEmptyProcess (`empty`).
// Their output goes to files in `dir`.
void register_process_start(const std::string& program, const std::string& empty, const std::string& dir,
                            int repetitions);
// kPhases, with counters "setup_s", "fonts_s", "emulation_s", "teardown_s".
void register_run_phases(std::shared_ptr<const board::ElfImage> image, int repetitions);

}  // namespace vistrel::bench
