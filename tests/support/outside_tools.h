// The programs from outside this tree that the tests run, and the one way a
// test gives up when one of them is missing.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace vistrel::test {

// `scripts/install-deps.sh test` installs the package of each, which
// SetUp.TheTestSetInstallsEveryProgramTheTestsRun checks.
inline constexpr const char* kOutsideTools[] = {"arm-none-eabi-gcc",
                                                "arm-none-eabi-nm",
                                                "arm-none-eabi-objcopy",
                                                "arm-none-eabi-objdump",
                                                "bash",
                                                "callgrind_annotate",
                                                "clang-14",
                                                "clang++-14",
                                                "chromedriver",
                                                "chromium",
                                                "cmake",
                                                "cpack",
                                                "ctest",
                                                "dpkg-deb",
                                                "file",
                                                "g++",
                                                "gdb-multiarch",
                                                "genhtml",
                                                "lcov",
                                                "make",
                                                "openocd",
                                                "script",
                                                "sigrok-cli",
                                                "tar"};

// "" when `program`, one of kOutsideTools, is on PATH; else what is missing.
std::string missing_tool(const std::string& program);

// Whether the run is CI's (the variable CI set), where every tool is there.
bool under_ci();

}  // namespace vistrel::test

// Skips the test when `program` is missing; under CI, where the set-up has
// installed every tool, a missing one fails the test instead.
#define REQUIRE_TOOL(program)                                                                                          \
  if (const std::string vistrel_missing_tool = ::vistrel::test::missing_tool(program); vistrel_missing_tool.empty()) { \
  } else if (::vistrel::test::under_ci())                                                                              \
    FAIL() << vistrel_missing_tool << " (under CI a missing tool fails the test)";                                     \
  else                                                                                                                 \
    GTEST_SKIP() << vistrel_missing_tool
