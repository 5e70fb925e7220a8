// The number commands: for every n, byte for byte the frame of the text twin
// for the decimal digits of n.
#include <gtest/gtest.h>

#include <string>

#include "support/test_rig.h"

namespace vistrel::test {
namespace {

// One row per number function: the bytes its frame should carry, and whether x and y go before n
// in its arguments.
struct NumberCommand {
  const char* function;
  bool positioned;
  std::uint8_t prefix;  // positioned forms only
  std::uint8_t code;
};

// The names reach the rig as written and their endings pass into the twin's name, so _P and _p
// must stay distinct.
const std::vector<NumberCommand> kNumberCommands = {
    {"print_U32_5x7", false, 0, 0x24},    {"print_U32_5x7_xy", true, 0x20, 0x24},
    {"print_U32_5x7_P", false, 0, 0x2D},  {"print_U32_5x7_xy_P", true, 0x29, 0x2D},
    {"print_U32_6x12", false, 0, 0x25},   {"print_U32_6x12_xy", true, 0x20, 0x25},
    {"print_U32_8x16", false, 0, 0x26},   {"print_U32_8x16_xy", true, 0x20, 0x26},
    {"print_U32_8x16_p", false, 0, 0x2B}, {"print_U32_8x16_xy_p", true, 0x29, 0x2B},
};

// print_U32_5x7_xy gives print_string_5x7_xy. The first nine characters are dropped by count,
// unchecked, so a table name has to begin with print_U32.
std::string twin_of(const std::string& function) {
  return "print_string" + function.substr(std::string("print_U32").size());
}

TEST(Numbers, EachSendsTheFrameOfItsTextTwinForTheDigits) {
  // Zero must still give one digit, 9 and 10 straddle a change of length, 305 and 1'000'000'000
  // hold zeros inside, and the last is the largest 32-bit value.
  const std::vector<std::uint32_t> values = {0, 9, 10, 305, 1'000'000'000, 4'294'967'295};
  TestRig rig;
  for (const NumberCommand& command : kNumberCommands) {
    for (const std::uint32_t n : values) {
      // the positioned forms also at x = y = 0, whose zeros end nothing
      for (const std::uint32_t xy :
           command.positioned ? std::vector<std::uint32_t>{0, 7} : std::vector<std::uint32_t>{7}) {
        SCOPED_TRACE(testing::Message() << command.function << " n=" << n << " x=y=" << xy);
        const std::string digits = std::to_string(n);
        Bytes text(digits.begin(), digits.end());
        text.push_back(0x00);

        std::vector<std::uint32_t> args = {2};
        if (command.positioned) args.insert(args.end(), {xy, xy});
        // Copied before n is appended, so both calls share address and position and differ only in
        // the last argument.
        std::vector<std::uint32_t> twin_args = args;
        args.push_back(n);
        twin_args.push_back(rig.place(text));

        const auto frames = rig.frames_of(command.function, args);
        const auto twin = rig.frames_of(twin_of(command.function), twin_args);
        // Exactly one frame each, checked before frames[0] and twin[0] are read.
        ASSERT_EQ(frames.size(), 1u);
        ASSERT_EQ(twin.size(), 1u);
        EXPECT_EQ(frames[0].bytes, twin[0].bytes);

        // Built from the table alone, since a mistake shared by both functions would pass the
        // comparison above. For print_U32_5x7_xy with n=10 and x=y=7 it is 02 20 07 07 24 31 30
        // 00, 8 bytes.
        Bytes expected = {0x02};
        if (command.positioned)
          expected.insert(expected.end(),
                          {command.prefix, static_cast<std::uint8_t>(xy), static_cast<std::uint8_t>(xy)});
        expected.push_back(command.code);
        expected.insert(expected.end(), text.begin(), text.end());
        EXPECT_EQ(frames[0].bytes, expected);
        // d digits: d + 3 bytes, d + 6 in the positioned forms
        EXPECT_EQ(frames[0].bytes.size(), digits.size() + (command.positioned ? 6 : 3));
      }
    }
  }
}

}  // namespace
}  // namespace vistrel::test
