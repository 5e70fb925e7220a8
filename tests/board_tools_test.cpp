// The targets for a board on the desk, checked without a board: the commands
// `make -n` shows for them, and OpenOCD reading the configuration they give
// it up to the point where it would look for the probe.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "support/command.h"
#include "support/outside_tools.h"

namespace vistrel::test {
namespace {

const std::string kFirmware = VISTREL_FIRMWARE_DIR;

// The recipe lines `make -n TARGETS` shows, continuation lines joined; the
// settings of an outer make or of the environment are left out.
std::vector<std::string> dry_run(const std::string& targets) {
  const CommandResult make = run_shell(
      "env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL -u IMAGE -u CPUTAPID -u OPENOCD_LOG make -s -n -C '" VISTREL_SOURCE_DIR
      "' " +
      targets);
  EXPECT_EQ(make.status, 0) << make.errors;
  std::vector<std::string> lines;
  std::istringstream in(make.output);
  for (std::string line; std::getline(in, line);) {
    if (!lines.empty() && !lines.back().empty() && lines.back().back() == '\\') {
      lines.back().pop_back();
      lines.back() += line.substr(line.find_first_not_of(" \t"));
    } else {
      lines.push_back(line);
    }
  }
  return lines;
}

std::string line_starting(const std::vector<std::string>& lines, const std::string& program) {
  for (const std::string& line : lines)
    if (line.rfind(program + " ", 0) == 0) return line;
  ADD_FAILURE() << "no " << program << " command";
  return {};
}

struct DryRun {
  const char* name;
  const char* targets;
  const char* program;
  const char* command;
};

void PrintTo(const DryRun& run, std::ostream* out) { *out << "make -n " << run.targets; }

class BoardTargets : public testing::TestWithParam<DryRun> {};

TEST_P(BoardTargets, ShowTheCommandsTheyRun) {
  const std::vector<std::string> lines = dry_run(GetParam().targets);
  EXPECT_EQ(line_starting(lines, GetParam().program), GetParam().command);
  // the image is built, and the tools installed, before the board is touched
  EXPECT_EQ(line_starting(lines, "cmake").find("cmake -S . -B build/firmware"), 0u);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "scripts/install-deps.sh board"), lines.end());
}

INSTANTIATE_TEST_SUITE_P(
    , BoardTargets,
    testing::Values(DryRun{"flash", "flash", "openocd",
                           "openocd -f interface/stlink.cfg -f target/stm32f1x.cfg"
                           " -c \"program build/firmware/Vistrel.elf verify reset exit\""},
                    DryRun{"flash_an_example", "flash IMAGE=Counter", "openocd",
                           "openocd -f interface/stlink.cfg -f target/stm32f1x.cfg"
                           " -c \"program build/firmware/Counter.elf verify reset exit\""},
                    DryRun{"flash_a_path_to_a_clone", "flash IMAGE=/home/me/screen.elf CPUTAPID=0x2ba01477", "openocd",
                           "openocd -f interface/stlink.cfg -c \"set CPUTAPID 0x2ba01477\" -f target/stm32f1x.cfg"
                           " -c \"program /home/me/screen.elf verify reset exit\""},
                    DryRun{"flash_with_st_flash", "flash-stlink IMAGE=Counter", "st-flash",
                           "st-flash --reset write build/firmware/Counter.bin 0x08000000"},
                    DryRun{
                        "debug_a_clone", "debug IMAGE=Drawing CPUTAPID=0x2ba01477", "gdb-multiarch",
                        "gdb-multiarch -q build/firmware/Drawing.elf"
                        " -ex 'target extended-remote | openocd -f interface/stlink.cfg -c \"set CPUTAPID 0x2ba01477\""
                        " -f target/stm32f1x.cfg -c \"gdb_port pipe; log_output build/openocd.log\"'"
                        " -ex 'monitor reset halt'"}),
    [](const testing::TestParamInfo<DryRun>& info) { return std::string(info.param.name); });

// The board targets with stand-ins for the probe's tools: st-info lists
// PROBES probes, OpenOCD fails as with a probe it cannot open when told to,
// and each tool notes in the log that it ran.
struct DeskCase {
  const char* name;
  const char* target;
  int probes;
  bool openocd_fails;
  const char* said;       // on the terminal
  const char* never_ran;  // the tool that must not have started, if any
};

void PrintTo(const DeskCase& desk, std::ostream* out) { *out << desk.name; }

class BoardOnTheDesk : public testing::TestWithParam<DeskCase> {};

TEST_P(BoardOnTheDesk, SaysWhatToCheckAndNeverStartsGdbOnAFailedProbe) {
  const DeskCase& desk = GetParam();
  const std::filesystem::path bin = process_directory("board_on_the_desk") / desk.name;
  std::filesystem::create_directories(bin);
  const auto tool = [&](const std::string& name, const std::string& body) {
    std::ofstream(bin / name) << "#!/bin/sh\necho " << name << " >> \"$FAKE_LOG\"\n" << body << "\n";
    std::filesystem::permissions(bin / name, std::filesystem::perms::owner_all);
  };
  tool("st-info", "echo \"Found $FAKE_PROBES stlink programmers\"");
  tool("openocd", desk.openocd_fails ? "echo 'Error: open failed' >&2; exit 1" : "exit 0");
  tool("st-flash", "exit 0");
  tool("gdb-multiarch", "exit 0");
  const std::string log = (bin / "ran.txt").string();
  const CommandResult make = run_shell(
      "env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL FAKE_LOG='" + log + "' FAKE_PROBES=" + std::to_string(desk.probes) +
      " PATH='" + bin.string() + "':\"$PATH\" make -s -o firmware -C '" VISTREL_SOURCE_DIR "' " + desk.target +
      " IMAGE=" + kFirmware + "/Counter.elf");
  EXPECT_NE(make.status, 0);
  EXPECT_NE(make.errors.find(desk.said), std::string::npos) << make.errors;
  std::ifstream in(log);
  const std::string ran((std::istreambuf_iterator<char>(in)), {});
  if (desk.never_ran) {
    EXPECT_EQ(ran.find(desk.never_ran), std::string::npos) << ran;
  }
}

constexpr const char* kNoProbe =
    "no ST-LINK found: check the USB cable, the probe's udev rule (README, the probe's permission), BOOT0 at 0, and "
    "CPUTAPID=0x2ba01477 for a clone chip\n";

INSTANTIATE_TEST_SUITE_P(
    , BoardOnTheDesk,
    testing::Values(DeskCase{"flash_without_a_probe", "flash", 0, false, kNoProbe, "openocd"},
                    DeskCase{"flash_stlink_without_a_probe", "flash-stlink", 0, false, kNoProbe, "st-flash"},
                    DeskCase{"debug_without_a_probe", "debug", 0, false, kNoProbe, "openocd"},
                    DeskCase{"flash_with_a_probe_openocd_cannot_open", "flash", 1, true, "Error: open failed", nullptr},
                    DeskCase{"debug_with_a_probe_openocd_cannot_open", "debug", 1, true, "Error: open failed",
                             "gdb-multiarch"}),
    [](const testing::TestParamInfo<DeskCase>& info) { return std::string(info.param.name); });

// Stands in for OpenOCD's own `program`, which would start looking for the
// probe: checks the image can be read and the steps are known ones, and names
// the debug port ID the configuration expects.
constexpr const char* kProgramStandIn =
    "proc program {file args} {"
    " if {![file readable $file]} {error \"cannot read $file\"};"
    " foreach step $args {if {$step ni {verify reset exit}} {error \"unknown step $step\"}};"
    " echo \"program $file $args; expecting $::_CPUTAPID\" }";

class OpenOcd : public testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_TOOL("openocd");
    std::filesystem::create_directories(directory_ / "build");
  }
  void TearDown() override { std::filesystem::remove_all(directory_); }

  // Runs an OpenOCD command line of a target up to the end of its
  // configuration, in a directory of its own.
  CommandResult configure(const std::string& command) {
    return run_shell(
        "openocd -c '" + std::string(kProgramStandIn) + "'" + command.substr(sizeof "openocd" - 1) + " -c shutdown",
        directory_);
  }

  const std::filesystem::path directory_ =
      std::filesystem::temp_directory_path() / ("vistrel-openocd-" + std::to_string(::getpid()));
};

TEST_F(OpenOcd, TakesTheFlashConfigurationWithAndWithoutTheCloneOption) {
  const struct {
    const char* options;
    const char* expected_id;
  } cases[] = {{"", "0x1ba01477"}, {"CPUTAPID=0x2ba01477", "0x2ba01477"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    const std::string image = kFirmware + "/Counter.elf";
    const CommandResult openocd =
        configure(line_starting(dry_run(std::string("flash IMAGE=") + image + " " + c.options), "openocd"));
    EXPECT_EQ(openocd.status, 0) << openocd.errors;
    EXPECT_NE(openocd.errors.find("program " + image + " verify reset exit; expecting " + c.expected_id),
              std::string::npos)
        << openocd.errors;
  }
}

TEST_F(OpenOcd, RefusesAnImageItCannotRead) {
  const CommandResult openocd = configure(line_starting(dry_run("flash IMAGE=/nonexistent/screen.elf"), "openocd"));
  EXPECT_NE(openocd.status, 0);
  EXPECT_NE(openocd.errors.find("cannot read /nonexistent/screen.elf"), std::string::npos) << openocd.errors;
}

TEST_F(OpenOcd, TakesTheGdbServerConfigurationOfDebug) {
  const std::string gdb = line_starting(dry_run("debug"), "gdb-multiarch");
  const std::size_t from = gdb.find("| openocd ") + 2;
  const std::string openocd_line = gdb.substr(from, gdb.find('\'', from) - from);
  const CommandResult openocd = configure(openocd_line);
  EXPECT_EQ(openocd.status, 0) << openocd.errors;
  EXPECT_TRUE(std::filesystem::exists(directory_ / "build/openocd.log"));
}

}  // namespace
}  // namespace vistrel::test
