// The link on pins of the build's choice: the board finds them in the image's
// record, --link names others, a record or a --link that names no pins is
// refused; and the driver linked into a project with its own start-up pulls
// in nothing of our device support.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "support/command.h"
#include "support/test_rig.h"

namespace vistrel::test {
namespace {

namespace fs = std::filesystem;

const fs::path& scratch() { return process_directory("vistrel-link-pins"); }

TEST(LinkPins, TheBoardFindsThemInTheImageOrTakesThemFromTheCommand) {
  const std::string demo_text = "--expect-text '8*16 Fonts 1234A'";
  expect_command_cases({
      {"the demonstration on PB0, PB15 and PB9",
       "run " + test_image("VistrelOtherPins") + " " + demo_text,
       0,
       {"6 frames, 126 bytes", "the firmware is idle"}},
      {"a project's own start-up, the link on PA5, PA6 and PA7",
       "run " + test_image("OwnStartup") + " --expect-text 'own start-up'",
       0,
       {"2 frames, 21 bytes", "the firmware is idle"}},
      {"--link naming the pins the image's record names",
       "run " + test_image("VistrelOtherPins") + " --link BUSY=PB9,SCL=PB0,SDA=PB15 " + demo_text,
       0,
       {"6 frames, 126 bytes"}},
      {"--link naming pins the firmware does not drive: its BUSY is left to the pull-up",
       "run " + test_image("Vistrel") + " --link SCL=PA5,SDA=PA6,BUSY=PA7 --quiet 100",
       3,
       {"0 frames, 0 bytes", "its last peripheral read was GPIOB+0x08"}},
      {"a port the package does not have",
       "run " + test_image("Vistrel") + " --link SCL=PE1,SDA=PA6,BUSY=PA7",
       2,
       {"--link: PE1 is not a pin of the STM32F103C8's 48-pin package"}},
      {"a pin beyond 15",
       "run " + test_image("Vistrel") + " --link SCL=PA16,SDA=PA6,BUSY=PA7",
       2,
       {"PA16 is not a pin of the STM32F103C8's 48-pin package"}},
      {"two lines on one pin",
       "run " + test_image("Vistrel") + " --link SCL=PA5,SDA=PA5,BUSY=PA7",
       2,
       {"two lines on one pin"}},
      {"a line left out", "run " + test_image("Vistrel") + " --link SCL=PA5,SDA=PA6", 2, {"each of SCL, SDA and BUSY"}},
      {"a line named twice",
       "run " + test_image("Vistrel") + " --link SCL=PA5,SCL=PA6,BUSY=PA7",
       2,
       {"SCL is named twice"}},
      {"a line of another name",
       "run " + test_image("Vistrel") + " --link CLK=PA5,SDA=PA6,BUSY=PA7",
       2,
       {"'CLK=PA5' is not SCL=, SDA= or BUSY= and a pin"}},
  });
}

// The record patched to name port E: the run refuses the image, naming it.
TEST(LinkPins, ARecordNamingNoPinIsRefusedNamingTheImage) {
  std::ifstream in(test_image("VistrelOtherPins"), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t tag = bytes.find("VLNK");
  ASSERT_NE(tag, std::string::npos);
  bytes[tag + 4] = 'E';  // the clock's port
  const fs::path patched = scratch() / "port_e.elf";
  std::ofstream(patched, std::ios::binary) << bytes;
  expect_command_cases({{"port E",
                         "run " + patched.string(),
                         2,
                         {"port_e.elf: the link's record vistrel_link names a pin that is not PA0 to PD15"}}});
}

std::set<std::string> defined_symbols(const std::string& file) {
  const CommandResult nm = run_shell("arm-none-eabi-nm --defined-only --format=just-symbols " + file);
  EXPECT_EQ(nm.status, 0) << nm.errors;
  std::set<std::string> names;
  std::istringstream lines(nm.output);
  for (std::string line; std::getline(lines, line);)
    if (!line.empty() && line.back() != ':') names.insert(line);  // not an archive member's heading
  return names;
}

// What our device support defines, the project's image does not hold, but
// for the two names such a project has of its own (its reset entry and its
// SystemInit, from its own start-up); the driver, its port on the registers
// and the delays on the cycle counter are there.
TEST(OwnStartup, PullsInNothingOfOurDeviceSupport) {
  const std::set<std::string> ours = defined_symbols(std::string(VISTREL_FIRMWARE_DIR) + "/libstm32f103c8.a");
  const std::set<std::string> linked = defined_symbols(test_image("OwnStartup"));
  ASSERT_TRUE(ours.count("GPIO_Init") && ours.count("RCC_APB2PeriphClockCmd") && ours.count("Reset_Handler"));
  std::vector<std::string> pulled_in;
  for (const std::string& name : ours)
    if (linked.count(name) && name != "Reset_Handler" && name != "SystemInit") pulled_in.push_back(name);
  EXPECT_TRUE(pulled_in.empty()) << testing::PrintToString(pulled_in);
  for (const char* name : {"g_pfnVectors", "brightness", "vistrel_pin_set", "vistrel_link", "Delay_us"})
    EXPECT_TRUE(linked.count(name)) << name;
}

}  // namespace
}  // namespace vistrel::test
