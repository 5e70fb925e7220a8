// The first steps of a user: the set-up of the Debian packages with and
// without a way to become root, and with installing turned off as the tests
// have it; the test set holding what the tests use; what `make demo` builds,
// and the version the tool reports.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "support/command.h"
#include "support/outside_tools.h"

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
    const char* environment;  // the tests' own VISTREL_NO_INSTALL is taken away
    int status;
    std::string said;
    const char* never_said;
  } cases[] = {
      {"no sudo", false, "", 2,
       "apt-get update && apt-get install --no-install-recommends make cmake gcc-arm-none-eabi "
       "binutils-arm-none-eabi",
       nullptr},
      {"sudo", true, "", 0, "sudo apt-get install -y -qq --no-install-recommends make cmake gcc-arm-none-eabi",
       nullptr},
      {"installation turned off", true, "VISTREL_NO_INSTALL=1", 2,
       "These Debian packages are missing: make cmake gcc-arm-none-eabi binutils-arm-none-eabi "
       "libnewlib-arm-none-eabi\n"
       "VISTREL_NO_INSTALL is set, so nothing is installed",
       "sudo"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path bin = fake_system(c.name, c.sudo);
    const CommandResult setup =
        run_shell(std::string("env -u VISTREL_NO_INSTALL ") + c.environment + " PATH='" + bin.string() +
                  "' /bin/bash " VISTREL_SOURCE_DIR "/scripts/install-deps.sh firmware");
    const std::string said = setup.output + setup.errors;
    EXPECT_EQ(setup.status, c.status) << setup.errors;
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
    if (c.never_said) {
      EXPECT_EQ(said.find(c.never_said), std::string::npos) << said;
    }
  }
}

std::set<std::string> packages_of(const std::string& set) {
  const CommandResult listed = run_shell(VISTREL_SOURCE_DIR "/scripts/install-deps.sh --list " + set);
  EXPECT_EQ(listed.status, 0) << listed.errors;
  std::set<std::string> packages;
  std::istringstream in(listed.output);
  for (std::string package; in >> package;) packages.insert(package);
  return packages;
}

// `make test` installs the test set before the first test, and the tests
// install nothing: each program they run comes from a package of that set,
// or from an essential one, which every Debian system has.
TEST(SetUp, TheTestSetInstallsEveryProgramTheTestsRun) {
  const std::set<std::string> test_set = packages_of("test");
  for (const char* program : kOutsideTools) {
    SCOPED_TRACE(program);
    // dpkg knows a program of the merged /usr by the path its package has, and
    // one chosen as an alternative by the file the link leads to
    const CommandResult owner =
        run_shell(std::string("path=$(command -v ") + program +
                  ") && { dpkg -S \"$path\" || dpkg -S \"${path#/usr}\" || dpkg -S \"$(readlink -f \"$path\")\"; } "
                  "2> /dev/null | sed -n '1s/[:,] .*//p' | cut -d : -f 1");
    ASSERT_EQ(owner.status, 0) << owner.errors;
    const std::string package = owner.output.substr(0, owner.output.find('\n'));
    ASSERT_FALSE(package.empty()) << "no package owns " << program << ": " << owner.errors;
    const bool essential = run_shell("dpkg-query -W -f='${Essential}' " + package).output == "yes";
    EXPECT_TRUE(test_set.count(package) || essential) << program << " comes from " << package;
  }
}

// The make targets the tests run (flash and debug, the checked build) only
// check their packages there, which the test set must hold.
TEST(SetUp, TheTestSetHoldsThePackagesOfTheTargetsTheTestsRun) {
  const std::set<std::string> test_set = packages_of("test");
  for (const char* set : {"firmware", "host", "coverage", "checks", "board"}) {
    SCOPED_TRACE(set);
    for (const std::string& package : packages_of(set)) EXPECT_TRUE(test_set.count(package)) << package;
  }
}

// The demonstration builds the firmware and the simulator, and nothing else.
TEST(MakeDemo, BuildsOnlyTheFirmwareAndTheSimulator) {
  const CommandResult make =
      run_shell("env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make -s -n -C " VISTREL_SOURCE_DIR " demo JOBS=4");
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
