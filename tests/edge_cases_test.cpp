// The edges of the chip's rules, where an emulator is easily more lenient
// than the chip: each image runs on the board in both modes, and the test
// looks at what it recorded, how the run ended and what the board reported.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_rig.h"

namespace vistrel::test {
namespace {

using board::millis;

std::string image(const std::string& name) { return std::string(VISTREL_FIRMWARE_DIR) + "/Edges_" + name + ".elf"; }

struct Outcome {
  rig::RunEnd end = rig::RunEnd::Fault;
  std::vector<std::uint32_t> record;  // the image's `record`, as many words as it noted
  std::string fault;
  std::string waiting;
};

Outcome run_image(const std::string& name, bool exact, Picoseconds until = millis(100)) {
  rig::RigOptions options;
  options.board.exact = exact;
  const board::ElfImage elf = board::ElfImage::load(image(name));
  rig::Rig rig(elf, options);
  Outcome result;
  result.end = rig.run(until, millis(20));
  rig.finish();
  if (!rig.board().faults().empty()) result.fault = rig.board().describe(rig.board().faults()[0]);
  result.waiting = rig.waiting();
  const auto record = elf.symbol("record");
  const auto recorded = elf.symbol("recorded");
  if (record && recorded)
    for (std::uint32_t i = 0; i < rig.board().read_word(recorded->address); ++i)
      result.record.push_back(rig.board().read_word(record->address + 4 * i));
  return result;
}

struct Case {
  const char* image;
  std::vector<std::uint32_t> record;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.image; }

class EdgeImages : public testing::TestWithParam<Case> {};

// What each image records, the same in both modes, to the idle loop.
TEST_P(EdgeImages, RecordWhatTheChipDoesInBothModes) {
  for (const bool exact : {false, true}) {
    SCOPED_TRACE(exact ? "exact" : "fast");
    const Outcome outcome = run_image(GetParam().image, exact);
    EXPECT_EQ(outcome.end, rig::RunEnd::Idle) << outcome.fault;
    EXPECT_EQ(outcome.record, GetParam().record);
  }
}

INSTANTIATE_TEST_SUITE_P(Edges, EdgeImages,
                         testing::Values(
                             // the routine in RAM answers 1, then what DMA1 copied over it: 2
                             Case{"dma_code", {1, 2}},
                             // after a handler without SEV, WFE sleeps to the next tick; after one
                             // with SEV it goes straight on
                             Case{"wfe_after_exception", {1, 1}},
                             // STREX stores 6 with nothing between it and its LDREX; after PendSV
                             // between them it fails, and 7 is not stored
                             Case{"exclusive", {0, 6, 1, 6}}),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.image); });

}  // namespace
}  // namespace vistrel::test
