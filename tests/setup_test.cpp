// The first steps of a user: the set-up of the Debian packages with and
// without a way to become root, what `make demo` builds, and the version the
// tool reports.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/command.h"

namespace vistrel::test {
namespace {

namespace fs = std::filesystem;

// A PATH of its own for the set-up script: a user who is not root, no
// package installed, and sudo only when given.
fs::path fake_system(const std::string& name, bool with_sudo) {
  const fs::path bin = process_directory("vistrel-setup") / name;
  fs::create_directories(bin);
  const auto script = [&bin](const char* program, const char* body) {
    std::ofstream(bin / program) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(bin / program, fs::perms::owner_all);
  };
  script("id", "echo 1000");
  script("dpkg-query", "exit 1");
  if (with_sudo) script("sudo", "echo \"sudo $*\"");
  fs::create_symlink("/bin/grep", bin / "grep");
  return bin;
}

TEST(SetUp, WithoutRootSaysWhatToInstallAndExits2OrAsksSudo) {
  const struct {
    const char* name;
    bool sudo;
    int status;
    std::string said;
  } cases[] = {
      {"no sudo", false, 2,
       "apt-get update && apt-get install --no-install-recommends make cmake gcc-arm-none-eabi "
       "binutils-arm-none-eabi"},
      {"sudo", true, 0, "sudo apt-get install -y -qq --no-install-recommends make cmake gcc-arm-none-eabi"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path bin = fake_system(c.name, c.sudo);
    const CommandResult setup =
        run_shell("PATH='" + bin.string() + "' /bin/bash " VISTREL_SOURCE_DIR "/scripts/install-deps.sh firmware");
    EXPECT_EQ(setup.status, c.status) << setup.errors;
    EXPECT_NE((setup.output + setup.errors).find(c.said), std::string::npos) << setup.output << setup.errors;
  }
}

// The demonstration builds the firmware and the simulator, and nothing else.
TEST(MakeDemo, BuildsOnlyTheFirmwareAndTheSimulator) {
  const CommandResult make = run_shell("env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make -s -n -C " VISTREL_SOURCE_DIR
                                       " demo JOBS=4");
  ASSERT_EQ(make.status, 0) << make.errors;
  std::vector<std::string> builds;
  std::istringstream in(make.output);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("cmake --build", 0) == 0) builds.push_back(line);
  EXPECT_EQ(builds, std::vector<std::string>{"cmake --build build -j 4 --target firmware vistrel-sim"});
}

// The version is the changelog's newest.
TEST(Version, IsTheChangelogsNewest) {
  std::ifstream changelog(VISTREL_SOURCE_DIR "/CHANGELOG.md");
  std::string newest;
  for (std::string line; std::getline(changelog, line);)
    if (line.rfind("## ", 0) == 0) {
      newest = line.substr(3, line.find(' ', 3) - 3);
      break;
    }
  const CommandResult version = run_sim("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.output, "vistrel-sim " + newest + "\n");
}

}  // namespace
}  // namespace vistrel::test
