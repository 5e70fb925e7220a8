// The keys of a live run acting on the board file's parts, and the line
// beside the screen that shows the LEDs and the keys.
#include "cli/live_input.h"

#include <gtest/gtest.h>

#include <string>

#include "rig/rig.h"

namespace vistrel::test {
namespace {

rig::PinPart part(const char* id, rig::PinPart::Kind kind, board::Pin pin) {
  rig::PinPart made;
  made.id = id;
  made.kind = kind;
  made.pin = pin;
  return made;
}

TEST(LiveInput, KeysPressButtonsTurnTheKnobAndTypeToTheTerminal) {
  const board::ElfImage elf = board::ElfImage::load(std::string(VISTREL_FIRMWARE_DIR) + "/Pins_exti.elf");
  rig::Rig rig(elf, {});
  rig::PinPart back = part("back", rig::PinPart::Kind::Button, {'A', 2});
  back.key = 'b';
  rig::PinPart knob = part("knob", rig::PinPart::Kind::Potentiometer, {'A', 1});
  knob.volts = {{0, 1.0}};
  rig::PinPart led = part("led", rig::PinPart::Kind::Led, {'C', 13});
  led.colour = "green";
  rig::BoardParts parts(rig.board(),
                        {part("select", rig::PinPart::Kind::Button, {'A', 0}), back, knob, led,
                         part("mode", rig::PinPart::Kind::Potentiometer, {'A', 3})},
                        {});
  cli::LiveInput input(parts, cli::SerialTerminal{"console", 2});
  ASSERT_TRUE(input.acts());
  input.typed("1++", 0);
  EXPECT_EQ(parts.level("select", 0), 1);
  EXPECT_EQ(parts.level("back", 0), 0);
  EXPECT_DOUBLE_EQ(parts.volts("knob", 0), 1.2);
  input.typed("\t-b", 0);
  EXPECT_EQ(parts.level("back", 0), 1);
  EXPECT_DOUBLE_EQ(parts.volts("mode", 0), 0.0) << "turned below 0 V, it stays at 0";
  input.typed("hi\r", 0);
  ASSERT_NE(input.terminal_source(), nullptr);
  EXPECT_EQ(input.terminal_usart(), 2);
  std::string typed;
  while (const auto byte = input.terminal_source()->next_byte()) typed += static_cast<char>(*byte);
  EXPECT_EQ(typed, "hi\r");
  // the LED unlit (its pin never driven), dim green; the legend after it
  EXPECT_EQ(input.status(0),
            "\x1b[2;32m\u25CB\x1b[0m led  1: select  b: back  +/-: mode 0.00 V  Tab: next knob  typing: console");
}

TEST(LiveInput, ABoardWithNothingToActOnTakesNoKeys) {
  const board::ElfImage elf = board::ElfImage::load(std::string(VISTREL_FIRMWARE_DIR) + "/Pins_exti.elf");
  rig::Rig rig(elf, {});
  rig::BoardParts parts(rig.board(), {part("led", rig::PinPart::Kind::Led, {'C', 13})}, {});
  const cli::LiveInput input(parts, std::nullopt);
  EXPECT_FALSE(input.acts());
}

}  // namespace
}  // namespace vistrel::test
