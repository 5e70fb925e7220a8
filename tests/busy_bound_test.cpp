// The opt-in bound on the BUSY wait before a frame: a frame whose BUSY stays
// high for the bound is dropped whole and counted; without a bound, or when
// BUSY falls in time, the driver waits and sends the frame whole.
#include <gtest/gtest.h>

#include "support/test_rig.h"

namespace vistrel::test {
namespace {

using board::micros;
using board::millis;

// What --no-module gives: nothing on the link, the pull-up holds BUSY high.
rig::RigOptions no_module() {
  rig::RigOptions options;
  options.module_present = false;
  options.busy_at_reset = true;
  return options;
}

std::uint32_t dropped_frames(TestRig& rig) {
  rig.call("dropped_frames", {});
  return rig.board().returned_value();
}

TEST(BusyBound, WithNoModuleEachFrameIsDroppedWholeAfterTheBound) {
  TestRig rig(VISTREL_TEST_ELF, no_module());
  rig.call("set_busy_timeout", {2000});
  const std::size_t lines = rig.recording().lines.size();
  for (std::uint32_t frame = 1; frame <= 2; ++frame) {
    const Picoseconds before = rig.board().now();
    rig.call("brightness", {0, 255});
    EXPECT_EQ(rig.board().now() - before, micros(2005) + 791'666);  // the bound and the frame's own instructions
    EXPECT_EQ(dropped_frames(rig), frame);
  }
  EXPECT_EQ(rig.recording().lines.size(), lines);  // nothing of either frame crossed the link
}

TEST(BusyBound, WithoutABoundTheDriverWaitsForBusyForEver) {
  TestRig rig(VISTREL_TEST_ELF, no_module());
  EXPECT_EQ(dropped_frames(rig), 0u);
  EXPECT_FALSE(rig.rig().call("brightness", {0, 255}, rig.board().now() + millis(5000)));
  EXPECT_NE(rig.rig().waiting().find("the firmware waits for BUSY to fall"), std::string::npos);
  EXPECT_TRUE(rig.recording().frames.empty());
}

// The register port (a project with its own start-up, BUSY on PA7) leaves
// BUSY an input pulled up, CRL[31:28] = 1000 with ODR[7] set: with nothing on
// the link it reads high, and the driver waits before its first frame.
TEST(BusyBound, TheRegisterPortPullsBusyUpWithNoModule) {
  const board::ElfImage image = board::ElfImage::load(std::string(VISTREL_FIRMWARE_DIR) + "/OwnStartup.elf");
  rig::Rig rig(image, no_module());
  Recording recording;
  rig.add_frame_sink(recording);
  EXPECT_EQ(rig.run(millis(3000), millis(1500)), rig::RunEnd::Quiet);
  EXPECT_NE(rig.waiting().find("the firmware waits for BUSY to fall"), std::string::npos) << rig.waiting();
  EXPECT_TRUE(recording.frames.empty());
  const auto word = [&](std::uint32_t address) { return debug_word(rig.board(), address); };
  EXPECT_EQ(word(0x4001'0800) >> 28, 0x8u);   // GPIOA_CRL: PA7 input with pull
  EXPECT_EQ(word(0x4001'080C) >> 7 & 1, 1u);  // GPIOA_ODR: up
}

// Each frame holds BUSY for 20 ms and its work: clear's 2 ms more.
module::Timing slow_module() {
  module::Timing slow;
  slow.boot = millis(1);
  slow.frame = millis(20);
  return slow;
}

TEST(BusyBound, ASlowModuleGetsTheFramesWhoseBusyFallsWithinTheBound) {
  TestRig rig(VISTREL_TEST_ELF, {}, slow_module());
  rig.call("set_busy_timeout", {5000});
  rig.call("clear", {0});
  const Picoseconds busy_until = rig.recording().frames.back().end + millis(22);
  rig.call("brightness", {0, 9});  // BUSY high for 22 ms: dropped after 5
  EXPECT_EQ(dropped_frames(rig), 1u);
  rig.board().idle_until(busy_until);
  rig.call("cursor", {0, 1, 2});  // BUSY low: sent

  rig.call("set_busy_timeout", {50'000});
  const Picoseconds busy_again = rig.recording().frames.back().end + millis(20);
  rig.call("display_on", {0});  // BUSY high for 20 ms, within the bound: sent once it falls
  EXPECT_GE(rig.recording().frames.back().start, busy_again);
  EXPECT_EQ(dropped_frames(rig), 1u);

  std::vector<Bytes> sent;
  for (const link::Frame& frame : rig.recording().frames) sent.push_back(frame.bytes);
  EXPECT_EQ(sent, (std::vector<Bytes>{{0x00, 0x10}, {0x00, 0x20, 0x01, 0x02}, {0x00, 0x11}}));
  EXPECT_TRUE(rig.recording().faults.empty());
  EXPECT_TRUE(rig.recording().notes.empty());  // no frame began while BUSY was high
}

}  // namespace
}  // namespace vistrel::test
