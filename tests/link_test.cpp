// The link functions inside the test image, seen on the pins.
#include <gtest/gtest.h>

#include "support/test_rig.h"

namespace vistrel::test {
namespace {

using board::micros;
using board::millis;

struct LineLevels {
  bool clock = false;
  bool data = false;
};

LineLevels levels_after(const std::vector<link::LineEvent>& lines) {
  LineLevels levels;
  for (const link::LineEvent& e : lines) {
    if (e.line == link::Line::Clock) levels.clock = e.level;
    if (e.line == link::Line::Data) levels.data = e.level;
  }
  return levels;
}

Picoseconds first_rising_clock(const std::vector<link::LineEvent>& lines, std::size_t from) {
  for (std::size_t i = from; i < lines.size(); ++i)
    if (lines[i].line == link::Line::Clock && lines[i].level) return lines[i].time;
  ADD_FAILURE() << "no rising clock edge";
  return 0;
}

TEST(Link, InitialLeavesTheLinkIdle) {
  TestRig rig;
  const LineLevels idle = levels_after(rig.recording().lines);
  EXPECT_FALSE(idle.clock);
  EXPECT_TRUE(idle.data);
  EXPECT_TRUE(rig.recording().frames.empty());
  EXPECT_TRUE(rig.recording().faults.empty());
}

struct SendCase {
  std::uint8_t byte;
  std::vector<bool> data_at_nine_clocks;
};

TEST(Link, SendClocksEightBitsMostSignificantFirstAndANinthClock) {
  const std::vector<SendCase> cases = {
      {0x00, {0, 0, 0, 0, 0, 0, 0, 0, 0}}, {0xFF, {1, 1, 1, 1, 1, 1, 1, 1, 1}}, {0x80, {1, 0, 0, 0, 0, 0, 0, 0, 0}},
      {0x01, {0, 0, 0, 0, 0, 0, 0, 1, 1}}, {0xA5, {1, 0, 1, 0, 0, 1, 0, 1, 1}},
  };
  for (const SendCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << int{c.byte});
    TestRig rig;
    auto& lines = rig.recording().lines;
    const std::size_t from = lines.size();
    rig.call("I2C_Send", {c.byte});
    EXPECT_EQ(data_at_rising_clock(lines, from), c.data_at_nine_clocks);
    EXPECT_EQ(data_changes_with_clock_high(lines, from), 0u);
    const LineLevels after = levels_after(lines);
    EXPECT_FALSE(after.clock);
    EXPECT_EQ(after.data, c.data_at_nine_clocks.back());  // data stays at bit 0
  }
}

TEST(Link, FrameOfNBytesGivesNineNPlusTwoClocksAndTwoDataChangesWithClockHigh) {
  TestRig rig;
  auto& lines = rig.recording().lines;
  struct Case {
    const char* function;
    std::vector<std::uint32_t> args;
    std::size_t bytes;
  };
  for (const Case& c : std::vector<Case>{{"clear", {0}, 2}, {"brightness", {0, 255}, 3}, {"cursor", {0, 1, 2}, 4}}) {
    SCOPED_TRACE(c.function);
    const std::size_t from = lines.size();
    const auto frames = rig.frames_of(c.function, c.args);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].bytes.size(), c.bytes);
    EXPECT_EQ(rising_clock_edges(lines, from), 9 * c.bytes + 2);
    EXPECT_EQ(data_changes_with_clock_high(lines, from), 2u);
    const LineLevels idle = levels_after(lines);
    EXPECT_FALSE(idle.clock);
    EXPECT_TRUE(idle.data);
  }
}

// The clear frame against its timetable, in us from the first clock edge: every
// clock edge, and the data changes of the start and stop (those made while the
// clock is high). Each wait also carries the instructions between waits: at
// 72 MHz with two flash wait states, 85 to 200 cycles of the cycle model (1.2
// to 2.8 us), some 3 % of a half-period on average.
TEST(Link, ClearFollowsTheHalfPeriodTimetable) {
  TestRig rig;
  auto& lines = rig.recording().lines;
  const std::size_t from = lines.size();
  rig.call("clear", {0});

  std::vector<std::pair<double, link::Line>> expected = {
      {0, link::Line::Clock}, {50, link::Line::Data}, {100, link::Line::Clock}};
  for (int clock = 0; clock < 18; ++clock) {  // two bytes of nine clocks from 150 us
    expected.push_back({150.0 + 100 * clock, link::Line::Clock});
    expected.push_back({200.0 + 100 * clock, link::Line::Clock});
  }
  for (const auto& edge :
       {std::pair{2000.0, link::Line::Clock}, {2050.0, link::Line::Data}, {2100.0, link::Line::Clock}})
    expected.push_back(edge);

  const Picoseconds t0 = first_rising_clock(lines, from);
  std::vector<std::pair<double, link::Line>> seen;
  bool clock = false;
  for (std::size_t i = from; i < lines.size(); ++i) {
    if (lines[i].line == link::Line::Clock)
      clock = lines[i].level;
    else if (!clock)
      continue;  // a bit set up while the clock is low: no wait of its own
    seen.push_back({board::to_micros(lines[i].time - t0), lines[i].line});
  }
  ASSERT_EQ(seen.size(), expected.size());
  for (std::size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].second, expected[i].second) << "edge " << i;
    EXPECT_GE(seen[i].first, expected[i].first) << "edge " << i;
    EXPECT_LT(seen[i].first, expected[i].first * 1.04 + 3) << "edge " << i;
  }
}

TEST(Link, BusyHighHoldsOffTheFirstClockEdgeUntilItFalls) {
  TestRig rig;
  const Picoseconds released = rig.board().now() + millis(5);
  rig.rig().busy().set(rig.board().now(), true);
  rig.rig().busy().set(released, false);
  auto& lines = rig.recording().lines;
  const std::size_t from = lines.size();
  const auto frames = rig.frames_of("clear", {0});
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].bytes, (Bytes{0x00, 0x10}));
  EXPECT_GE(first_rising_clock(lines, from), released);
}

TEST(Link, BusyRisingInsideAFrameChangesNothingAndHoldsOffTheNext) {
  TestRig rig;
  const Picoseconds t = rig.board().now();
  rig.rig().busy().set(t + millis(1), true);  // brightness takes about 3 ms
  rig.rig().busy().set(t + millis(20), false);
  auto& lines = rig.recording().lines;
  const auto first = rig.frames_of("brightness", {0, 255});
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].bytes, (Bytes{0x00, 0x13, 0xFF}));
  EXPECT_LT(first[0].end, t + millis(20));
  const std::size_t from = lines.size();
  const auto second = rig.frames_of("clear", {0});
  ASSERT_EQ(second.size(), 1u);
  EXPECT_GE(first_rising_clock(lines, from), t + millis(20));
}

TEST(Link, BusyIsReadBeforeEveryFrameEvenWhenLow) {
  struct IdrReads : board::BusObserver {
    std::vector<Picoseconds> times;
    void bus_access(const board::BusAccess& a) override {
      if (!a.write && a.address == 0x4001'0C08) times.push_back(a.time);
    }
  } reads;
  TestRig rig;
  rig.board().set_bus_observer(&reads);
  auto& lines = rig.recording().lines;
  const std::size_t from = lines.size();
  rig.call("clear", {0});
  ASSERT_EQ(reads.times.size(), 1u);
  EXPECT_LT(reads.times[0], first_rising_clock(lines, from));
  rig.board().set_bus_observer(nullptr);
}

TEST(Link, SecondInitialShowsOneMoreStopSequenceAndTheSameIdleState) {
  TestRig rig;
  auto& lines = rig.recording().lines;
  const std::size_t from = lines.size();
  rig.call("I2C_Initial", {});
  // data falls with the clock low, clock rises, data rises (stop), clock falls
  ASSERT_EQ(lines.size() - from, 4u);
  EXPECT_EQ(lines[from].line, link::Line::Data);
  EXPECT_FALSE(lines[from].level);
  EXPECT_EQ(data_changes_with_clock_high(lines, from), 1u);
  const LineLevels idle = levels_after(lines);
  EXPECT_FALSE(idle.clock);
  EXPECT_TRUE(idle.data);
  EXPECT_TRUE(rig.recording().frames.empty());
}

TEST(Link, AckHoldsDataLowForOneClockPulseThenDrivesItHigh) {
  TestRig rig;
  auto& lines = rig.recording().lines;
  const std::size_t from = lines.size();
  rig.call("I2C_ACK", {});
  ASSERT_EQ(lines.size() - from, 4u);
  EXPECT_EQ(data_at_rising_clock(lines, from), std::vector<bool>{false});
  EXPECT_EQ(lines[from + 3].line, link::Line::Data);  // after the clock has fallen
  EXPECT_TRUE(lines[from + 3].level);
  EXPECT_GE(lines[from + 2].time - lines[from + 1].time, micros(50));
  EXPECT_FALSE(levels_after(lines).clock);
}

}  // namespace
}  // namespace vistrel::test
