// CMakePresets.json: CMake reads it and lists every preset, and the firmware
// preset configures on its own, exporting the compile commands editors read.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/command.h"

namespace vistrel::test {
namespace {

const std::string kCmake = "'" VISTREL_CMAKE "'";

TEST(Presets, CmakeListsEveryPresetOfEachKind) {
  const CommandResult all = run_shell(kCmake + " --list-presets=all", VISTREL_SOURCE_DIR);
  ASSERT_EQ(all.status, 0) << all.errors;
  const CommandResult workflows = run_shell(kCmake + " --workflow --list-presets", VISTREL_SOURCE_DIR);
  ASSERT_EQ(workflows.status, 0) << workflows.errors;
  const struct {
    const std::string& listing;
    const char* kind;
    std::vector<const char*> names;
  } kinds[] = {{all.output, "configure", {"host", "firmware", "firmware-debug", "sanitize"}},
               {all.output, "build", {"host", "firmware", "firmware-debug", "sanitize"}},
               {all.output, "test", {"host", "sanitize"}},
               {workflows.output, "workflow", {"host", "firmware", "firmware-debug", "sanitize"}}};
  for (const auto& kind : kinds) {
    const std::size_t from = kind.listing.find(std::string("Available ") + kind.kind + " presets:");
    ASSERT_NE(from, std::string::npos) << kind.kind << "\n" << kind.listing;
    const std::string section = kind.listing.substr(from, kind.listing.find("Available", from + 1) - from);
    for (const char* name : kind.names)
      EXPECT_NE(section.find(std::string("\"") + name + "\""), std::string::npos) << kind.kind << " " << name;
  }
}

TEST(Presets, FirmwareConfiguresWithTheCrossToolchainAndExportsCompileCommands) {
  const std::filesystem::path binary =
      std::filesystem::temp_directory_path() / ("vistrel-firmware-preset-" + std::to_string(::getpid()));
  const CommandResult configure =
      run_shell(kCmake + " --preset firmware -S '" VISTREL_SOURCE_DIR "' -B '" + binary.string() + "'");
  EXPECT_EQ(configure.status, 0) << configure.output << configure.errors;
  std::ifstream in(binary / "compile_commands.json");
  const std::string commands(std::istreambuf_iterator<char>(in), {});
  EXPECT_NE(commands.find("arm-none-eabi-gcc"), std::string::npos);
  EXPECT_NE(commands.find("examples/bitmaps/main.c"), std::string::npos);
  std::filesystem::remove_all(binary);
}

// The sanitize preset and the Makefile's checked build each configure their
// own directory, whichever comes first; in a copy of the sources, so that the
// trees of this checkout are left alone.
struct ConfigureOrder {
  const char* name;
  bool preset_first;
};

void PrintTo(const ConfigureOrder& order, std::ostream* out) { *out << order.name; }

class PresetOrder : public testing::TestWithParam<ConfigureOrder> {};

TEST_P(PresetOrder, TheSanitizePresetAndTheCheckedBuildConfigureInEitherOrder) {
  const std::string preset = kCmake + " --preset sanitize > preset.log 2>&1";
  const std::string make = "make checked-configure > make.log 2>&1";
  const std::filesystem::path copy = process_directory("vistrel-presets") / GetParam().name;
  std::filesystem::create_directories(copy);
  const CommandResult copied =
      run_shell("tar -C '" VISTREL_SOURCE_DIR "' --exclude=./build --exclude=./.git -cf - . | tar -xf -", copy);
  ASSERT_EQ(copied.status, 0) << copied.errors;
  for (const std::string& step : GetParam().preset_first ? std::vector{preset, make} : std::vector{make, preset}) {
    const CommandResult configured = run_shell(step, copy);
    std::ifstream preset_log(copy / "preset.log"), make_log(copy / "make.log");
    EXPECT_EQ(configured.status, 0) << step << "\n"
                                    << std::string(std::istreambuf_iterator<char>(preset_log), {})
                                    << std::string(std::istreambuf_iterator<char>(make_log), {});
  }
  EXPECT_TRUE(std::filesystem::exists(copy / "build/presets/sanitize/CMakeCache.txt"));
  EXPECT_TRUE(std::filesystem::exists(copy / "build/sanitize/CMakeCache.txt"));
  std::filesystem::remove_all(copy);
}

INSTANTIATE_TEST_SUITE_P(Presets, PresetOrder,
                         testing::Values(ConfigureOrder{"PresetFirst", true}, ConfigureOrder{"MakeFirst", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vistrel::test
