// The board's engines: the own core, Unicorn, and the own core with Unicorn
// beside it checking every instruction.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/command.h"
#include "support/test_rig.h"

namespace vistrel::test {
namespace {

using board::millis;

// As `vistrel-sim run` has them by default, but shorter: an image that never
// idles is checked for 10 s of emulated time, and exact runs, which execute
// every polling iteration twice over, for their first 100 ms.
constexpr Picoseconds kQuiet = millis(2'000);
constexpr Picoseconds kFastSpan = millis(10'000), kExactSpan = millis(100);

struct Checked {
  std::string image;  // under the firmware directory
  bool exact;
};

std::vector<Checked> every_image() {
  std::vector<std::string> images;
  for (const auto& entry : std::filesystem::directory_iterator(VISTREL_FIRMWARE_DIR))
    if (entry.path().extension() == ".elf") images.push_back(entry.path().stem().string());
  std::sort(images.begin(), images.end());
  std::vector<Checked> checked;
  for (const std::string& image : images)
    for (const bool exact : {false, true}) checked.push_back({image, exact});
  return checked;
}

class EveryImage : public testing::TestWithParam<Checked> {};

// From reset with the module on the link, as a run has it, to the idle loop.
TEST_P(EveryImage, RunsOnTheOwnCoreAsOnUnicorn) {
  const Checked& c = GetParam();
  const auto image = board::ElfImage::load(std::string(VISTREL_FIRMWARE_DIR) + "/" + c.image + ".elf");
  rig::RigOptions options;
  options.board.engine = board::EngineKind::Lockstep;
  options.board.exact = c.exact;
  rig::Rig rig(image, options);
  module::Module module(test_fonts(), module::Timing{}, &rig.busy());
  rig.add_frame_sink(module);
  rig.run(c.exact ? kExactSpan : kFastSpan, kQuiet);
  for (const board::FirmwareFault& fault : rig.board().faults())
    EXPECT_EQ(fault.what.find("lockstep"), std::string::npos) << rig.board().describe(fault);
  EXPECT_NE(rig.board().engine_summary().find(" instructions compared"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Lockstep, EveryImage, testing::ValuesIn(every_image()), [](const auto& info) {
  std::string name = info.param.image + (info.param.exact ? "_exact" : "_fast");
  std::replace_if(
      name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
  return name;
});

std::string contents(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// What crosses the pins, and the screen, do not depend on the engine.
TEST(Engines, GiveTheSameWaveformsAndScreen) {
  const std::filesystem::path& dir = process_directory("engines");
  for (const char* engine : {"core", "unicorn"}) {
    const CommandResult run = run_sim(std::string("run ") + VISTREL_ELF + " --exact --engine " + engine + " --vcd " +
                                          engine + ".vcd --png " + engine + ".png --frames " + engine + ".log",
                                      dir);
    ASSERT_EQ(run.status, 0) << run.errors;
  }
  for (const char* kind : {".vcd", ".png", ".log"}) {
    EXPECT_FALSE(contents(dir / (std::string("core") + kind)).empty());
    EXPECT_EQ(contents(dir / (std::string("core") + kind)), contents(dir / (std::string("unicorn") + kind))) << kind;
  }
}

// The run says what the check compared.
TEST(Engines, LockstepSaysWhatItCompared) {
  const CommandResult run = run_sim(std::string("run ") + VISTREL_ELF + " --lockstep");
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_NE(run.errors.find("vistrel-sim: lockstep: "), std::string::npos) << run.errors;
  EXPECT_NE(run.errors.find(" instructions compared with Unicorn"), std::string::npos) << run.errors;
}

}  // namespace
}  // namespace vistrel::test
