// What `cmake --install` and `make package` give a user: the host tools
// installed under a prefix of the test's own, a firmware project that finds
// the installed driver with the toolchain file installed beside it alone and
// checks its application with vistrel_screen_test, in its release and debug
// builds, and the Debian package of the host tools unpacked into a root of its
// own, its tool running the images it ships.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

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
  for (const char* file : {"bin/vistrel-sim",
                           "share/man/man1/vistrel-sim.1",
                           "share/libsigrokdecode/decoders/vistrel/pd.py",
                           "share/libsigrokdecode/decoders/vistrel/commands.py",
                           "share/doc/Vistrel/LICENSE",
                           "include/vistrel/Vistrel.h",
                           "include/vistrel/delay.h",
                           "include/vistrel/stm32f10x.h",
                           "include/vistrel/cortex_m3.h",
                           "lib/cmake/Vistrel/VistrelConfig.cmake",
                           "lib/cmake/Vistrel/VistrelConfigVersion.cmake",
                           "lib/cmake/Vistrel/arm-none-eabi.cmake",
                           "lib/cmake/Vistrel/STM32F103C8.ld",
                           "lib/cmake/Vistrel/lib/release/libvistrel.a",
                           "include/vistrel/vistrel_port.h",
                           "lib/cmake/Vistrel/vistrel_link.cpp",
                           "lib/cmake/Vistrel/syscalls.cpp",
                           "lib/cmake/Vistrel/lib/release/libvistrel_port_registers.a",
                           "lib/cmake/Vistrel/lib/release/libdelay_cycles.a",
                           "lib/cmake/Vistrel/lib/debug/libvistrel.a",
                           "lib/cmake/Vistrel/lib/debug/libstm32f103c8.a",
                           "share/vistrel/firmware/Vistrel.elf",
                           "share/vistrel/firmware/Counter.elf",
                           "share/vistrel/firmware/Bitmaps.elf",
                           "share/vistrel/firmware/bitmaps/1.png"})
    EXPECT_TRUE(fs::is_regular_file(prefix / file)) << file;
  EXPECT_FALSE(fs::exists(prefix / "share/libsigrokdecode/decoders/vistrel/__pycache__"));

  const CommandResult version = run_shell(quoted(prefix / "bin/vistrel-sim") + " --version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.output.rfind("vistrel-sim ", 0), 0u) << version.output;

  std::ifstream man(prefix / "share/man/man1/vistrel-sim.1");
  const std::string page((std::istreambuf_iterator<char>(man)), std::istreambuf_iterator<char>());
  for (const char* part : {".TH VISTREL-SIM", "COMMAND RUN", "COMMAND TEST", "-- RUN-OPTIONS", "COMMAND DECODE",
                           "--expect-png", "--picture"})
    EXPECT_NE(page.find(part), std::string::npos) << part;

  REQUIRE_TOOL("sigrok-cli");
  // where sigrok looks for decoders under a prefix, with the user's own left out
  fs::create_directories(scratch() / "no-user-data");
  const CommandResult listed = run_shell("XDG_DATA_HOME=" + quoted(scratch() / "no-user-data") +
                                         " XDG_DATA_DIRS=" + quoted(prefix / "share") + " sigrok-cli -L");
  EXPECT_NE(listed.output.find("vistrel "), std::string::npos) << listed.output << listed.errors;
}

// A firmware project of its own against the installed driver: Hello (main.c)
// Moved (moved.c) and Printed (printed.c, with the C library) built on it, checks registered with vistrel_screen_test
// and, as steps of a scenario, with vistrel_scenario_test.
const fs::path& hello_project() {
  static const fs::path project = [] {
    const fs::path where = scratch() / "hello";
    fs::create_directories(where);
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
    std::ofstream(where / "main.c") << hello;
    // the same on pins of port A, with the delays on the cycle counter
    std::string moved = hello;
    moved.replace(moved.find("GPIOB"), 5, "GPIOA");
    std::ofstream(where / "moved.c") << moved;
    // printf on USART1, through the C library the package links in
    std::ofstream(where / "printed.c") << R"c(#include <stdio.h>

#include "Vistrel.h"

int main(void) {
  RCC_APB2PeriphClockCmd(RCC_APB2Periph_GPIOA | RCC_APB2Periph_USART1, ENABLE);
  GPIOA->CRH = (GPIOA->CRH & ~0xF0u) | 0xB0u;
  USART1->BRR = 625;
  USART1->CR1 = USART_CR1_UE | USART_CR1_TE;
  printf("%d printed\n", 42);
  for (;;) {
  }
}
)c";
    std::ofstream(where / "hello.yaml") << "steps:\n  - wait-text: Hello\n";
    std::ofstream(where / "goodbye.yaml") << "steps:\n  - wait-text: {text: Goodbye, timeout: 2s}\n";
    fs::copy_file(VISTREL_GOLDEN_DIR "/demo_screen.png", where / "other.png");
    fs::copy_file(VISTREL_FIRMWARE_DIR "/Counter.elf", where / "Counter.elf");
    std::ofstream(where / "CMakeLists.txt") << R"(cmake_minimum_required(VERSION 3.25)
project(Hello C CXX)
enable_testing()
find_package(Vistrel REQUIRED)
vistrel_application(Hello main.c)
vistrel_screen_test(hello Hello TEXT Hello)
vistrel_screen_test(hello_other_picture Hello PNG other.png)
vistrel_screen_test(hello_other_text Hello TEXT Goodbye)
vistrel_application(Moved moved.c DELAY cycles SCL PA5 SDA PA6 BUSY PA7)
vistrel_screen_test(moved Moved TEXT Hello)
vistrel_application(Printed printed.c LIBC newlib-nano)
vistrel_screen_test(printed Printed ARGS --expect-serial "42 printed")
vistrel_screen_test(printed_other Printed ARGS --expect-serial "43 printed")
vistrel_screen_test(counter_until Counter.elf UNTIL 1500 TEXT 4)
vistrel_screen_test(counter_until_too_early Counter.elf UNTIL 1500 TEXT 99)
vistrel_scenario_test(hello_steps Hello hello.yaml)
vistrel_scenario_test(hello_steps_other_text Hello goodbye.yaml)
)";
    return where;
  }();
  return project;
}

// Configures the project in `build` with the installed toolchain file and
// nothing else that says where the driver is, then builds it.
void configure_and_build(const fs::path& build, const std::string& options) {
  const CommandResult configure =
      run_shell(VISTREL_CMAKE " -S " + quoted(hello_project()) + " -B " + quoted(build) + " -DCMAKE_TOOLCHAIN_FILE=" +
                quoted(installed_prefix() / "lib/cmake/Vistrel/arm-none-eabi.cmake") + " " + options);
  ASSERT_EQ(configure.status, 0) << configure.output << configure.errors;
  const CommandResult make = run_shell(VISTREL_CMAKE " --build " + quoted(build));
  ASSERT_EQ(make.status, 0) << make.output << make.errors;
}

// Expects the compiler options of every unit linked into `elf`, the
// project's own and the installed libraries', to hold each of `present` and
// none of `absent`.
void expect_every_unit_compiled(const fs::path& elf, std::initializer_list<std::string> present,
                                std::initializer_list<std::string> absent) {
  const CommandResult info =
      run_shell("arm-none-eabi-readelf --debug-dump=info " + quoted(elf) + " | grep DW_AT_producer");
  ASSERT_EQ(info.status, 0) << info.errors;
  std::istringstream lines(info.output);
  int units = 0;
  for (std::string line; std::getline(lines, line); ++units) {
    for (const std::string& option : present) EXPECT_NE(line.find(" " + option + " "), std::string::npos) << line;
    for (const std::string& option : absent) EXPECT_EQ(line.find(" " + option + " "), std::string::npos) << line;
  }
  EXPECT_GT(units, 5) << "the project's units and the libraries': " << info.output;
}

// The project run by CTest: `test` passes or fails as expected.
void expect_project_test(const fs::path& build, const std::string& test, bool passes) {
  SCOPED_TRACE(test);
  const CommandResult run = run_shell("ctest --test-dir " + quoted(build) + " -R '^" + test + "$'");
  EXPECT_NE(run.output.find("out of 1\n"), std::string::npos) << run.output;  // the one case ran
  EXPECT_EQ(run.status == 0, passes) << run.output;
}

// The project with no build type: the release libraries, its checks run.
TEST(Install, AFirmwareProjectFindsTheDriverWithTheToolchainFileAndChecksItsScreen) {
  const fs::path build = hello_project() / "build";
  configure_and_build(build, "");
  EXPECT_TRUE(fs::is_regular_file(build / "Hello.hex"));
  expect_every_unit_compiled(build / "Hello.elf", {"-Os"}, {"-Og", "-g3"});

  const struct {
    const char* test;
    bool passes;
  } cases[] = {{"hello", true},
               {"hello_other_picture", false},
               {"hello_other_text", false},
               {"moved", true},
               {"printed", true},
               {"printed_other", false},
               {"counter_until", true},
               {"counter_until_too_early", false},
               {"hello_steps", true},
               {"hello_steps_other_text", false}};
  for (const auto& c : cases) expect_project_test(build, c.test, c.passes);
  EXPECT_TRUE(fs::exists(hello_project() / "other.diff.png"));
}

// The project's Debug build links the driver's debug libraries: every unit
// at -Og -g3 as in this tree's debug build, main.c's lines known, and the
// image runs on the emulated board.
TEST(Install, AFirmwareProjectsDebugBuildLinksTheDriverBuiltForTheDebugger) {
  const fs::path build = hello_project() / "build-debug";
  configure_and_build(build, "-DCMAKE_BUILD_TYPE=Debug");
  expect_every_unit_compiled(build / "Hello.elf", {"-Og", "-g3"}, {"-Os"});

  const CommandResult lines =
      run_shell("arm-none-eabi-readelf --debug-dump=decodedline " + quoted(build / "Hello.elf"));
  ASSERT_EQ(lines.status, 0) << lines.errors;
  // main.c's line 9 draws the text: an instruction of its own
  EXPECT_TRUE(std::regex_search(lines.output, std::regex(R"(\nmain\.c +9 +0x8)"))) << lines.output.substr(0, 2000);
  expect_project_test(build, "hello", true);
}

// A C library or an output the package does not offer stops the
// configuration, with the image named.
TEST(Install, AnApplicationsUnknownCLibraryStopsItsConfiguration) {
  const fs::path& prefix = installed_prefix();
  const struct {
    const char* name;
    const char* options;
    const char* said;
  } cases[] = {
      {"other_library", "LIBC glibc", "Bad: LIBC is none or newlib-nano"},
      {"output_without_library", "STDOUT USART2", "Bad: LIBC is none or newlib-nano"},
      {"float_without_library", "PRINTF_FLOAT", "Bad: LIBC is none or newlib-nano"},
      {"no_such_usart", "LIBC newlib-nano STDOUT USART4", "Bad: the C library takes STDOUT USART1, USART2 or USART3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path project = scratch() / c.name;
    fs::create_directories(project);
    std::ofstream(project / "main.c") << "int main(void) { for (;;) { } }\n";
    std::ofstream(project / "CMakeLists.txt") << "cmake_minimum_required(VERSION 3.25)\nproject(Bad C CXX)\n"
                                                 "find_package(Vistrel REQUIRED)\nvistrel_application(Bad main.c "
                                              << c.options << ")\n";
    const CommandResult configure =
        run_shell(VISTREL_CMAKE " -S " + quoted(project) + " -B " + quoted(project / "build") +
                  " -DCMAKE_TOOLCHAIN_FILE=" + quoted(prefix / "lib/cmake/Vistrel/arm-none-eabi.cmake"));
    EXPECT_NE(configure.status, 0);
    EXPECT_NE(configure.errors.find(c.said), std::string::npos) << configure.errors;
  }
}

// The images examples/CMakeLists.txt builds: every one of them is shipped.
std::vector<std::string> example_images() {
  std::ifstream in(VISTREL_SOURCE_DIR "/examples/CMakeLists.txt");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::regex image(R"(\n(vistrel_application|firmware_image)\((\w+))");
  std::vector<std::string> names;
  for (std::sregex_iterator it(text.begin(), text.end(), image), end; it != end; ++it) names.push_back((*it)[2]);
  EXPECT_GT(names.size(), 5u) << text;
  return names;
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
  // loaded at run time; the fonts are built into the tool
  EXPECT_NE(depends.output.find("libzip4"), std::string::npos) << depends.output;
  EXPECT_EQ(depends.output.find("font"), std::string::npos) << depends.output;

  const fs::path root = scratch() / "root";
  ASSERT_EQ(run_shell("dpkg-deb -x " + quoted(deb) + " " + quoted(root)).status, 0);
  for (const char* file :
       {"usr/bin/vistrel-sim", "usr/share/man/man1/vistrel-sim.1", "usr/share/libsigrokdecode/decoders/vistrel/pd.py"})
    EXPECT_TRUE(fs::is_regular_file(root / file)) << file;
  for (const std::string& image : example_images())
    EXPECT_TRUE(fs::is_regular_file(root / "usr/share/vistrel/firmware" / (image + ".elf"))) << image;
  EXPECT_FALSE(fs::exists(root / "usr/include")) << "the driver is not a host tool";

  // the package's images, run with its own tool as its documentation says
  const fs::path images = root / "usr/share/vistrel/firmware";
  const struct {
    std::string arguments;
    const char* said;
  } runs[] = {
      {quoted(images / "Vistrel.elf") + " --expect-png " VISTREL_GOLDEN_DIR "/demo_screen.png --expect-text 中文显示",
       "6 frames"},
      {quoted(images / "Bitmaps.elf") + " --bitmaps " + quoted(images / "bitmaps") +
           " --expect-png " VISTREL_GOLDEN_DIR "/example_bitmaps.png",
       "idle"},
  };
  for (const auto& r : runs) {
    const CommandResult run = run_shell(quoted(root / "usr/bin/vistrel-sim") + " run " + r.arguments);
    EXPECT_EQ(run.status, 0) << r.arguments << "\n" << run.errors;
    EXPECT_NE(run.errors.find(r.said), std::string::npos) << run.errors;
  }
}

}  // namespace
}  // namespace vistrel::test
