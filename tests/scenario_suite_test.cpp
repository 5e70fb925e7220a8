// `vistrel-sim test`: scenarios run side by side, their lines in the order
// given whatever order they end in, a JUnit report a CI server reads, and
// shards of a suite.
#include "scenario/scenario_suite.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <filesystem>
#include <fstream>

#include "cli/test_command.h"
#include "support/command.h"

namespace vistrel::test {
namespace {

const std::string kClock = " --image " VISTREL_FIRMWARE_DIR "/Clock.elf";

// A passing scenario that runs four emulated seconds and a failing one that
// fails within two, so that the failing one ends first.
std::filesystem::path suite_directory() {
  const std::filesystem::path directory = process_directory("scenario_suite");
  std::filesystem::create_directories(directory / "suite");
  std::ofstream(directory / "suite/a_passes.yaml") << "name: counts to three\n"
                                                      "steps:\n  - wait-serial: up 00:00:03\n";
  std::ofstream(directory / "suite/b_fails.yaml") << "steps:\n  - wait-serial: {text: up 00:00:09, timeout: 2s}\n";
  std::ofstream(directory / "suite/vistrel-board.yaml") << "parts: []\n";  // a board file, no scenario
  return directory;
}

TEST(ScenarioSuite, RunsInParallelReportsInOrderAndWritesJUnit) {
  const std::filesystem::path directory = suite_directory();
  const CommandResult result = run_sim("test -j 2 suite --junit report.xml" + kClock, directory);
  EXPECT_EQ(result.status, 4) << result.errors;
  EXPECT_EQ(result.output,
            "PASS   suite/a_passes.yaml  4032.568 ms\n"
            "FAIL   suite/b_fails.yaml  2000.000 ms  suite/b_fails.yaml:2:5: step 'wait-serial: {text: up 00:00:09, "
            "timeout: 2s}': 'up 00:00:09' was not sent within 2 s; the last line sent on USART1: "
            "'clock started'\n"
            "vistrel-sim: 2 scenarios, 1 passed, 1 did not\n");

  tinyxml2::XMLDocument report;
  ASSERT_EQ(report.LoadFile((directory / "report.xml").c_str()), tinyxml2::XML_SUCCESS);
  const tinyxml2::XMLElement* suites = report.FirstChildElement("testsuites");
  ASSERT_NE(suites, nullptr);
  const tinyxml2::XMLElement* suite = suites->FirstChildElement("testsuite");
  ASSERT_NE(suite, nullptr);
  EXPECT_EQ(suite->IntAttribute("tests"), 2);
  EXPECT_EQ(suite->IntAttribute("failures"), 1);
  EXPECT_EQ(suite->IntAttribute("errors"), 0);
  const tinyxml2::XMLElement* passed = suite->FirstChildElement("testcase");
  ASSERT_NE(passed, nullptr);
  EXPECT_STREQ(passed->Attribute("name"), "counts to three");
  EXPECT_STREQ(passed->Attribute("classname"), "suite/a_passes.yaml");
  EXPECT_DOUBLE_EQ(passed->DoubleAttribute("time"), 4.032568);
  EXPECT_EQ(passed->FirstChildElement("failure"), nullptr);
  const tinyxml2::XMLElement* failed = passed->NextSiblingElement("testcase");
  ASSERT_NE(failed, nullptr);
  EXPECT_STREQ(failed->Attribute("name"), "b_fails");
  const tinyxml2::XMLElement* failure = failed->FirstChildElement("failure");
  ASSERT_NE(failure, nullptr);
  EXPECT_EQ(std::string(failure->Attribute("message")).rfind("suite/b_fails.yaml:2:5: step 'wait-serial:", 0), 0u);
  EXPECT_NE(std::string(failure->GetText()).find("vistrel-sim: scenario suite/b_fails.yaml failed at 2000.000 ms"),
            std::string::npos);
  EXPECT_EQ(failed->NextSiblingElement("testcase"), nullptr);
}

TEST(ScenarioSuite, ShardsAndVerdicts) {
  const std::filesystem::path directory = suite_directory();
  expect_command_cases(
      {
          {"the first of two shares", "test --shard 1/2 suite" + kClock, 0, {"PASS   suite/a_passes.yaml"}},
          {"the second of two shares", "test --shard 2/2 suite" + kClock, 4, {"FAIL   suite/b_fails.yaml"}},
          {"every instruction executed",
           "test --exact suite/a_passes.yaml" + kClock,
           0,
           {"PASS   suite/a_passes.yaml  4032.568 ms"}},
          {"a file named", "test suite/a_passes.yaml" + kClock, 0, {"1 scenario, 1 passed"}},
          {"a shard beyond the count", "test --shard 3/2 suite" + kClock, 2, {"'3/2' is not K/N"}},
          {"no image", "test suite", 2, {"no image: give --image, or --board with a firmware: key"}},
          {"an image from the board file", "test --board suite/vistrel-board.yaml suite", 2, {"names no firmware:"}},
          {"a firmware fault",
           "test suite/a_passes.yaml --image " VISTREL_FIRMWARE_DIR "/Misbehave_undefined.elf",
           1,
           {"ERROR  suite/a_passes.yaml  ", "  firmware fault at ", "1 scenario, 0 passed, 1 did not"}},
          {"no such scenario", "test nowhere.yaml" + kClock, 2, {"nowhere.yaml: no scenario file or directory there"}},
          {"a report where a directory is",
           "test suite/a_passes.yaml --junit suite" + kClock,
           2,
           {"--junit suite: cannot write the file: it is a directory"}},
          // without its crystal the clock never counts
          {"run options after --",
           "test suite/a_passes.yaml" + kClock + " -- --no-crystal --ram zero",
           4,
           {"FAIL   suite/a_passes.yaml  5000.000 ms", "nothing was sent"}},
          {"a run option run does not take",
           "test suite" + kClock + " -- --bogus",
           2,
           {"test: the run options after --: The following argument was not expected: --bogus"}},
          {"a value run refuses",
           "test suite" + kClock + " -- --ram nonsense",
           2,
           {"test: the run options after --: --ram: nonsense not in {pattern,zero}"}},
          {"an image after --",
           "test suite" + kClock + " -- other.elf",
           2,
           {"test: the image other.elf after -- has no place in its runs: test gives each run its image"}},
          {"a scenario after --",
           "test suite" + kClock + " -- --scenario suite/a_passes.yaml",
           2,
           {"test: the run option --scenario after -- has no place in its runs"}},
          {"a stop rule after --",
           "test suite" + kClock + " -- --run-for 1s",
           2,
           {"the run option --run-for after -- has no place in its runs: a scenario's steps end its run"}},
          {"a debugger after --",
           "test suite" + kClock + " -- --gdb 0",
           2,
           {"the run option --gdb after -- has no place in its runs: test's runs go on side by side"}},
          {"a page after --", "test suite" + kClock + " -- --web 0", 2, {"the run option --web after --"}},
          {"a file written after --",
           "test suite" + kClock + " -- --vcd lines.vcd",
           2,
           {"the run option --vcd after -- has no place in its runs: every scenario's run would write the same file"}},
          {"standard input after --",
           "test suite" + kClock + " -- --serial-in -",
           2,
           {"the run option --serial-in - after -- has no place in its runs: they would share this program's "
            "standard input"}},
      },
      directory);
}

// Each scenario's run takes the suite's board file and mode, and the run
// options given after --.
TEST(ScenarioSuite, EachRunTakesTheSuitesOptions) {
  cli::TestSettings settings;
  EXPECT_EQ(cli::scenario_run_arguments(settings, "app.elf", "a.yaml"),
            (std::vector<std::string>{"run", "app.elf", "--scenario", "a.yaml"}));
  settings.board = "board.yaml";
  settings.exact = true;
  settings.run_options = {"--no-crystal", "--adc", "PA1=2.5"};
  EXPECT_EQ(cli::scenario_run_arguments(settings, "app.elf", "a.yaml"),
            (std::vector<std::string>{"run", "app.elf", "--scenario", "a.yaml", "--board", "board.yaml", "--exact",
                                      "--no-crystal", "--adc", "PA1=2.5"}));
}

TEST(ScenarioSuite, SharesSplitTheSortedFiles) {
  const std::vector<std::string> files = {"a", "b", "c", "d", "e"};
  EXPECT_EQ(scenario::shard_of(files, {1, 2}), (std::vector<std::string>{"a", "c", "e"}));
  EXPECT_EQ(scenario::shard_of(files, {2, 2}), (std::vector<std::string>{"b", "d"}));
  EXPECT_EQ(scenario::shard_of(files, {3, 3}), (std::vector<std::string>{"c"}));
  for (const char* bad : {"0/2", "2", "1/0", "a/b", "1/2/3", "-1/2"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(scenario::parse_shard(bad), std::invalid_argument);
  }
}

}  // namespace
}  // namespace vistrel::test
