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

}  // namespace
}  // namespace vistrel::test
