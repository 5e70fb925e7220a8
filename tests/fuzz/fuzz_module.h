// The module as the fuzz targets meet it: fonts loaded once per process
// (that takes far longer than one input), the bitmaps of the test fixtures
// stored so that bitmap commands draw, and a log that takes every note so the
// notes are written out as they would be for a person.
#pragma once

#include "link/frame_decoder.h"
#include "module/module.h"
#include "view/bitmap_files.h"

namespace vistrel::fuzz {

inline const module::FontSet& fonts() { return module::FontSet::built_in(); }

inline const module::BitmapStore& fixture_bitmaps() {
  static const module::BitmapStore stored = [] {
    module::BitmapStore store;
    view::load_bitmaps(VISTREL_FIXTURES "/bitmaps", store);
    return store;
  }();
  return stored;
}

struct NoteCount : module::ModuleLog {
  std::size_t notes = 0;
  void note(const module::ModuleNote&) override { ++notes; }
};

// The far end of a recorded link, as `vistrel-sim decode` has it: the frame
// decoder into a module that only listens.
struct DecodedLink {
  NoteCount log;
  module::Module module{fonts(), module::Timing{}, nullptr};
  link::FrameDecoder decoder{module};
  DecodedLink() {
    module.set_log(&log);
    module.bitmaps() = fixture_bitmaps();
  }
};

}  // namespace vistrel::fuzz
