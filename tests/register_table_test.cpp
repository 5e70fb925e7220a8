// The two helpers peripheral models share: a register table that keeps the
// values by its rows, and the timed events a model waits for.
#include "board/register_table.h"

#include <gtest/gtest.h>

#include "board/timed_events.h"

namespace vistrel::board {
namespace {

constexpr Register kRows[] = {
    {0x00, "CTRL", 0x0020, 0x00FF},
    {0x04, "DATA", 0, 0xFFFF, NarrowWrite::Merged},
    {0x0C, "ID", 0x1234},  // 0x08 lies between: no register
};

TEST(RegisterFile, AnswersTheRowsAndNothingBetweenThem) {
  const RegisterFile<4> file(kRows);
  struct Case {
    std::uint32_t offset;
    bool held;
    NarrowWrite narrow;
  };
  for (const Case& c : {Case{0x00, true, NarrowWrite::Refused}, Case{0x04, true, NarrowWrite::Merged},
                        Case{0x08, false, NarrowWrite::Refused}, Case{0x0C, true, NarrowWrite::Refused},
                        Case{0x02, false, NarrowWrite::Refused}, Case{0x10, false, NarrowWrite::Refused},
                        Case{0x1000, false, NarrowWrite::Refused}}) {
    SCOPED_TRACE(c.offset);
    EXPECT_EQ(file.holds(c.offset), c.held);
    EXPECT_EQ(file.read(c.offset).has_value(), c.held);
    EXPECT_EQ(file.narrow_write(c.offset), c.narrow);
    EXPECT_EQ(file.find(c.offset) != nullptr, c.held);
  }
  EXPECT_EQ(file.read(0x00).value_or(0), 0x0020u);
  EXPECT_EQ(file.read(0x0C).value_or(0), 0x1234u);
}

TEST(RegisterFile, AWriteStoresItsWritableBitsAndResetRestoresTheRows) {
  RegisterFile<4> file(kRows);
  file[0x00] |= 0x0100;  // a flag the model sets, outside what a write stores
  file.write(0x00, 0xFFFF'FF0F);
  EXPECT_EQ(file[0x00], 0x010Fu);
  file.write(0x0C, 0xFFFF);  // read-only
  EXPECT_EQ(file[0x0C], 0x1234u);
  file.write(0x04, 0xABCD'5678);
  EXPECT_EQ(file[0x04], 0x5678u);
  file.reset();
  EXPECT_EQ(file[0x00], 0x0020u);
  EXPECT_EQ(file[0x04], 0u);
}

TEST(RegisterFile, ARowOutsideItsBlockIsRefused) {
  constexpr Register kTooFar[] = {{0x10, "FAR"}};
  EXPECT_THROW(RegisterFile<4>{kTooFar}, std::logic_error);
  constexpr Register kUnaligned[] = {{0x02, "HALF"}};
  EXPECT_THROW(RegisterFile<4>{kUnaligned}, std::logic_error);
}

enum class Event { FrameEnd, Idle, Timeout, Count };

TEST(TimedEvents, TakesTheDueEventsInTimeOrderAndLeavesTheRest) {
  TimedEvents<Event> events;
  EXPECT_EQ(events.next(), kNeverChanges);
  EXPECT_FALSE(events.take_due(~std::uint64_t{0} - 1));
  events.set(Event::Timeout, 300);
  events.set(Event::FrameEnd, 100);
  events.set(Event::Idle, 200);
  EXPECT_EQ(events.next(), 100u);

  std::vector<std::pair<Event, std::uint64_t>> taken;
  while (const auto due = events.take_due(250)) {
    taken.emplace_back(due->event, due->at);
    if (due->at == 100) events.set(Event::FrameEnd, 240);  // the next frame, still before 250
  }
  const std::vector<std::pair<Event, std::uint64_t>> expected = {
      {Event::FrameEnd, 100}, {Event::Idle, 200}, {Event::FrameEnd, 240}};
  EXPECT_EQ(taken, expected);
  EXPECT_TRUE(events.pending(Event::Timeout));
  EXPECT_FALSE(events.pending(Event::Idle));
  EXPECT_EQ(events.next(), 300u);

  EXPECT_FALSE(events.take(Event::Timeout, 299));
  EXPECT_TRUE(events.take(Event::Timeout, 300));
  EXPECT_EQ(events.next(), kNeverChanges);
}

}  // namespace
}  // namespace vistrel::board
