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

// A block past 64 words, in two parts that reset on their own: the
// registers on either side of each 64-word boundary are told apart.
TEST(RegisterFile, ALargeBlockHoldsItsRowsAcrossWordsAndResetsAPartAlone) {
  constexpr Register kLarge[] = {
      {0x000, "MCR", 0x2, 0xFF}, {0x0FC, "LAST_LOW", 0, 0xFF},      {0x100, "FIRST_HIGH", 0x5, 0xFF},
      {0x200, "FMR", 0, 0x1},    {0x2AC, "FILTER", 0, 0xFFFF'FFFF},
  };
  RegisterFile<172> file(kLarge);
  for (const std::uint32_t offset : {0x000u, 0x0FCu, 0x100u, 0x200u, 0x2ACu}) EXPECT_TRUE(file.holds(offset)) << offset;
  for (const std::uint32_t offset : {0x004u, 0x0F8u, 0x104u, 0x1FCu, 0x204u, 0x2A8u, 0x2B0u})
    EXPECT_FALSE(file.holds(offset)) << offset;
  for (const std::uint32_t offset : {0x000u, 0x0FCu, 0x100u, 0x200u, 0x2ACu}) file.write(offset, 0xFFFF'FFFF);
  file.reset(0x000, 0x200);  // the controller's part; the filters keep theirs
  EXPECT_EQ(file[0x000], 0x2u);
  EXPECT_EQ(file[0x0FC], 0u);
  EXPECT_EQ(file[0x100], 0x5u);
  EXPECT_EQ(file[0x200], 0x1u);
  EXPECT_EQ(file[0x2AC], 0xFFFF'FFFFu);
  file.reset(0x200, 0x2B0);
  EXPECT_EQ(file[0x200], 0u);
  EXPECT_EQ(file[0x2AC], 0u);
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
