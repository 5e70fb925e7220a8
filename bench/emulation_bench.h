// The emulated board in this process: a firmware image from reset, with the
// simulated module on the link as `vistrel-sim run` has it, timed from the
// rig's construction (or from `from`) to the firmware's idle loop, or for a
// fixed span of emulated time.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "board/elf_image.h"
#include "board/engine/engine.h"
#include "board/time.h"

namespace vistrel::bench {

using board::Picoseconds;

struct EmulatedRun {
  EmulatedRun(std::string name, std::shared_ptr<const board::ElfImage> image, bool crystal, bool exact,
              Picoseconds from, Picoseconds span = 0, std::vector<std::string> parts = {},
              board::EngineKind engine = board::EngineKind::Core)
      : name(std::move(name)),
        image(std::move(image)),
        crystal(crystal),
        exact(exact),
        from(from),
        span(span),
        parts(std::move(parts)),
        engine(engine) {}
  std::string name;
  std::shared_ptr<const board::ElfImage> image;
  bool crystal = true;
  bool exact = false;
  Picoseconds from = 0;  // run untimed to here first
  // a firmware that never idles runs this long instead, from reset
  Picoseconds span = 0;
  std::vector<std::string> parts;  // on the I2C buses, as `--part` takes them
  board::EngineKind engine = board::EngineKind::Core;
};

// Counters of the timed part: "emulated_s" (its emulated time),
// "skipped_cycles" (the cycles fast-forwarded over).
void register_emulated_run(const EmulatedRun& run, int repetitions);

// Where a run of `image` from reset goes: the first change on a link line at
// or after a time, and the time it reaches its idle loop.
struct Landmarks {
  Picoseconds first_change = 0;
  Picoseconds idle = 0;
};
Landmarks landmarks(const board::ElfImage& image, Picoseconds after);

}  // namespace vistrel::bench
