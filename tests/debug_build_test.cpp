// The debug build: the firmware-debug preset builds the images at -Og -g3 in a
// directory of their own, and under the debugger I2C_Send's variables stay
// readable from line to line. `make BUILD=debug` builds in build/debug.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "gdb/debug_session.h"
#include "support/command.h"
#include "support/outside_tools.h"

namespace vistrel::test {
namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(DebugBuild, MakeBuildDebugBuildsEveryImageInItsOwnDirectory) {
  const CommandResult make = run_shell("env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make -s -n -C '" VISTREL_SOURCE_DIR
                                       "' BUILD=debug firmware demo");
  ASSERT_EQ(make.status, 0) << make.errors;
  EXPECT_TRUE(contains(make.output, "cmake -S . -B build/debug/firmware -DCMAKE_TOOLCHAIN_FILE="));
  EXPECT_TRUE(contains(make.output, "-DCMAKE_BUILD_TYPE=Debug")) << make.output;
  EXPECT_TRUE(contains(make.output, "build/debug/sim/vistrel-sim run build/debug/firmware/Vistrel.elf")) << make.output;
  const CommandResult bad =
      run_shell("env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make -s -n -C '" VISTREL_SOURCE_DIR "' BUILD=fast firmware");
  EXPECT_NE(bad.status, 0);
  EXPECT_TRUE(contains(bad.errors, "BUILD=fast: it is release or debug")) << bad.errors;
}

// `make debug-sim IMAGE=` runs and debugs that image, its outputs apart from
// the demonstration's.
TEST(DebugBuild, MakeDebugSimDebugsTheImageItIsGiven) {
  const struct {
    const char* image;
    std::string elf;
    std::string outputs;
  } cases[] = {{"", "build/firmware/Vistrel.elf", "build/demo/"},
               {"IMAGE=Counter", "build/firmware/Counter.elf", "build/demo/Counter/"},
               {"IMAGE=/images/Mine.elf", "/images/Mine.elf", "build/demo/Mine/"},
               {"IMAGE=Counter BUILD=debug", "build/debug/firmware/Counter.elf", "build/debug/demo/Counter/"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.image);
    const CommandResult make =
        run_shell("env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make -s -n -C '" VISTREL_SOURCE_DIR "' debug-sim " +
                  std::string(c.image));
    ASSERT_EQ(make.status, 0) << make.errors;
    EXPECT_TRUE(contains(make.output, "vistrel-sim run " + c.elf + " --gdb 3333 --frames " + c.outputs + "frames.txt"))
        << make.output;
    EXPECT_TRUE(contains(make.output, "> " + c.outputs + "debug-sim.txt")) << make.output;
    EXPECT_TRUE(contains(make.output, "gdb-multiarch -q " + c.elf + " -ex")) << make.output;
  }
}

TEST(DebugBuild, ThePresetBuildsForTheDebuggerAndI2cSendKeepsItsVariables) {
  const std::filesystem::path binary = process_directory("debug_build") / "firmware";
  std::string failure;
  const std::string image = build_debug_image(binary.string(), failure);
  ASSERT_FALSE(image.empty()) << failure;
  std::ifstream in(binary / "compile_commands.json");
  const std::string commands(std::istreambuf_iterator<char>(in), {});
  EXPECT_TRUE(contains(commands, "-Og") && contains(commands, "-g3")) << commands.substr(0, 2000);
  EXPECT_FALSE(contains(commands, "-Os")) << commands.substr(0, 2000);

  REQUIRE_TOOL("gdb-multiarch");
  SimUnderDebugger sim(image);
  ASSERT_NE(sim.port(), 0) << sim.output();
  const std::string out =
      run_gdb(sim.port(),
              {"break I2C_Send", "continue", "next", "next", "info locals", "info args", "next", "next", "info locals",
               "printf \"bit=%d d=%d\\n\", bit, d", "info macro SDAH", "detach"},
              {image, ""});
  EXPECT_TRUE(contains(out, "Breakpoint 1, I2C_Send (d=")) << out;
  EXPECT_TRUE(contains(out, "bit = 128")) << out;
  EXPECT_TRUE(contains(out, "bit=128 d=0")) << "brightness sends its address 0 first: " << out;
  EXPECT_TRUE(contains(out, "#define SDAH")) << "the macros are known: " << out;
  EXPECT_FALSE(contains(out, "optimized out")) << out;
  EXPECT_FALSE(contains(out, "SIGTRAP")) << out;
  EXPECT_EQ(sim.wait(), 0) << sim.output();
}

}  // namespace
}  // namespace vistrel::test
