// What `cmake --install` and `make package` give a user: the host tools
// installed under a prefix of the test's own, a firmware project that finds
// the installed driver with find_package(Vistrel) and checks its application
// with vistrel_screen_test, and the Debian package of the host tools unpacked
// into a root of its own, its tool running the demonstration.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/command.h"
#include "support/outside_tools.h"

namespace vistrel::test {
namespace {

namespace fs = std::filesystem;

const fs::path& scratch() { return process_directory("vistrel-install"); }

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// Installs once into the scratch directory's prefix.
const fs::path& installed_prefix() {
  static const fs::path prefix = [] {
    const fs::path where = scratch() / "prefix";
    const CommandResult install = run_shell(VISTREL_CMAKE " --install " VISTREL_BUILD_DIR " --prefix " + quoted(where));
    EXPECT_EQ(install.status, 0) << install.output << install.errors;
    return where;
  }();
  return prefix;
}

TEST(Install, PutsTheToolItsManPageTheDecoderAndTheDriverUnderThePrefix) {
  const fs::path& prefix = installed_prefix();
  for (const char* file :
       {"bin/vistrel-sim", "share/man/man1/vistrel-sim.1", "share/libsigrokdecode/decoders/vistrel/pd.py",
        "share/libsigrokdecode/decoders/vistrel/commands.py", "share/doc/Vistrel/LICENSE", "include/vistrel/Vistrel.h",
        "include/vistrel/delay.h", "include/vistrel/stm32f10x.h", "lib/cmake/Vistrel/VistrelConfig.cmake",
        "lib/cmake/Vistrel/VistrelConfigVersion.cmake", "lib/cmake/Vistrel/arm-none-eabi.cmake",
        "lib/cmake/Vistrel/STM32F103C8.ld", "lib/cmake/Vistrel/lib/libvistrel.a", "include/vistrel/vistrel_port.h",
        "lib/cmake/Vistrel/vistrel_link.cpp", "lib/cmake/Vistrel/lib/libvistrel_port_registers.a",
        "lib/cmake/Vistrel/lib/libdelay_cycles.a"})
    EXPECT_TRUE(fs::is_regular_file(prefix / file)) << file;
  EXPECT_FALSE(fs::exists(prefix / "share/libsigrokdecode/decoders/vistrel/__pycache__"));

  const CommandResult version = run_shell(quoted(prefix / "bin/vistrel-sim") + " --version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.output.rfind("vistrel-sim ", 0), 0u) << version.output;

  std::ifstream man(prefix / "share/man/man1/vistrel-sim.1");
  const std::string page((std::istreambuf_iterator<char>(man)), std::istreambuf_iterator<char>());
  for (const char* part : {".TH VISTREL-SIM", "COMMAND RUN", "COMMAND DECODE", "--expect-png", "--picture"})
    EXPECT_NE(page.find(part), std::string::npos) << part;

  REQUIRE_TOOL("sigrok-cli");
  // where sigrok looks for decoders under a prefix, with the user's own left out
  fs::create_directories(scratch() / "no-user-data");
  const CommandResult listed = run_shell("XDG_DATA_HOME=" + quoted(scratch() / "no-user-data") +
                                         " XDG_DATA_DIRS=" + quoted(prefix / "share") + " sigrok-cli -L");
  EXPECT_NE(listed.output.find("vistrel "), std::string::npos) << listed.output << listed.errors;
}

// A firmware project of its own, cross-built against the installed driver,
// its checks registered with vistrel_screen_test and run by CTest.
TEST(Install, AFirmwareProjectFindsTheDriverAndChecksItsScreen) {
  const fs::path& prefix = installed_prefix();
  const fs::path project = scratch() / "hello";
  fs::create_directories(project);
  const std::string hello = R"c(#include "Vistrel.h"

int main(void) {
  SystemInit();
  Delay_Init(72);
  RCC_APB2PeriphClockCmd(RCC_APB2Periph_GPIOB, ENABLE);
  I2C_Initial();
  Delay_ms(1000);
  print_string_8x16_xy(0, 0, 0, (const U8 *)"Hello");
  for (;;) {
  }
}
)c";
  std::ofstream(project / "main.c") << hello;
  // the same on pins of port A, with the delays on the cycle counter
  std::string moved = hello;
  moved.replace(moved.find("GPIOB"), 5, "GPIOA");
  std::ofstream(project / "moved.c") << moved;
  fs::copy_file(VISTREL_GOLDEN_DIR "/demo_screen.png", project / "other.png");
  fs::copy_file(VISTREL_FIRMWARE_DIR "/Counter.elf", project / "Counter.elf");
  std::ofstream(project / "CMakeLists.txt") << R"(cmake_minimum_required(VERSION 3.25)
project(Hello C CXX)
enable_testing()
find_package(Vistrel REQUIRED)
vistrel_application(Hello main.c)
vistrel_screen_test(hello Hello TEXT Hello)
vistrel_screen_test(hello_other_picture Hello PNG other.png)
vistrel_screen_test(hello_other_text Hello TEXT Goodbye)
vistrel_application(Moved moved.c DELAY cycles SCL PA5 SDA PA6 BUSY PA7)
vistrel_screen_test(moved Moved TEXT Hello)
vistrel_screen_test(counter_until Counter.elf UNTIL 1500 TEXT 4)
vistrel_screen_test(counter_until_too_early Counter.elf UNTIL 1500 TEXT 99)
)";
  const fs::path build = project / "build";
  const CommandResult configure =
      run_shell(VISTREL_CMAKE " -S " + quoted(project) + " -B " + quoted(build) + " -DCMAKE_TOOLCHAIN_FILE=" +
                quoted(prefix / "lib/cmake/Vistrel/arm-none-eabi.cmake") + " -DCMAKE_PREFIX_PATH=" + quoted(prefix));
  ASSERT_EQ(configure.status, 0) << configure.output << configure.errors;
  const CommandResult make = run_shell(VISTREL_CMAKE " --build " + quoted(build));
  ASSERT_EQ(make.status, 0) << make.output << make.errors;
  EXPECT_TRUE(fs::is_regular_file(build / "Hello.hex"));

  const struct {
    const char* test;
    bool passes;
  } cases[] = {{"hello", true},
               {"hello_other_picture", false},
               {"hello_other_text", false},
               {"moved", true},
               {"counter_until", true},
               {"counter_until_too_early", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.test);
    const CommandResult test = run_shell("ctest --test-dir " + quoted(build) + " -R '^" + c.test + "$'");
    EXPECT_NE(test.output.find("out of 1\n"), std::string::npos) << test.output;  // the one case ran
    EXPECT_EQ(test.status == 0, c.passes) << test.output;
  }
  EXPECT_TRUE(fs::exists(project / "other.diff.png"));
}

TEST(Package, UnpackedRunsTheDemonstrationWithItsOwnTool) {
  const fs::path out = scratch() / "package";
  const CommandResult pack =
      run_shell("cpack -G DEB --config " VISTREL_BUILD_DIR "/CPackConfig.cmake -B " + quoted(out));
  ASSERT_EQ(pack.status, 0) << pack.output << pack.errors;
  fs::path deb;
  for (const auto& entry : fs::directory_iterator(out))
    if (entry.path().extension() == ".deb") deb = entry.path();
  ASSERT_FALSE(deb.empty()) << pack.output;

  const CommandResult depends = run_shell("dpkg-deb -f " + quoted(deb) + " Depends");
  // Unicorn, FreeType, libpng, zlib and the C++ runtime are linked in where
  // Debian ships their archives: no package of their own then; libzip is
  // loaded at run time
  for (const char* package : {"libzip4", "xfonts-base", "xfonts-intl-chinese"})
    EXPECT_NE(depends.output.find(package), std::string::npos) << package << " in " << depends.output;

  const fs::path root = scratch() / "root";
  ASSERT_EQ(run_shell("dpkg-deb -x " + quoted(deb) + " " + quoted(root)).status, 0);
  for (const char* file : {"usr/bin/vistrel-sim", "usr/share/man/man1/vistrel-sim.1",
                           "usr/share/libsigrokdecode/decoders/vistrel/pd.py"})
    EXPECT_TRUE(fs::is_regular_file(root / file)) << file;
  EXPECT_FALSE(fs::exists(root / "usr/include")) << "the driver is not a host tool";

  const CommandResult run = run_shell(quoted(root / "usr/bin/vistrel-sim") + " run " VISTREL_ELF
                                      " --expect-png " VISTREL_GOLDEN_DIR "/demo_screen.png --expect-text 中文显示");
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_NE(run.errors.find("6 frames"), std::string::npos) << run.errors;
}

}  // namespace
}  // namespace vistrel::test
