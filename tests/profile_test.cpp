// The profiler on the emulated board: every cycle of a run charged to the
// function and call stack that spent it, the callgrind and lcov files the
// outside tools read, and the stacks' deepest points. The image
// (tests/firmware/profile_main.c) calls a counted loop from two places of a
// call chain, recurses to a known depth and sleeps while SysTick interrupts a
// known number of times.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "gdb/debug_session.h"
#include "profile/call_tree.h"
#include "rig/rig.h"
#include "support/command.h"
#include "support/outside_tools.h"
#include "support/test_rig.h"

namespace vistrel::test {
namespace {

namespace fs = std::filesystem;
using profile::CallTree;
using profile::Node;

const std::string kProfileImage = std::string(VISTREL_FIRMWARE_DIR) + "/Profile.elf";
// two tasks on process stacks in one array, switched by PendSV
const std::string kTaskSwitcher = std::string(VISTREL_FIRMWARE_DIR) + "/Exceptions_switch.elf";
constexpr std::uint32_t kDepth = 20;  // PROFILE_DEPTH
constexpr std::uint32_t kTicks = 5;   // PROFILE_TICKS
constexpr Picoseconds kRunLimit = 100 * board::kPicosPerMilli;

rig::RigOptions no_module(bool exact = false) {
  rig::RigOptions options;
  options.module_present = false;
  options.busy_at_reset = true;
  options.board.exact = exact;
  return options;
}

// The image from reset to its idle loop with a call tree watching.
struct ProfiledRun {
  board::ElfImage image = board::ElfImage::load(kProfileImage);
  rig::Rig rig;
  CallTree tree;
  explicit ProfiledRun(bool exact)
      : rig(image, no_module(exact)),
        tree(image, rig.board().flash(), rig.board().read_word(board::Board::kFlashBase),
             [this](int number) { return rig.board().exception_name(number); }) {
    rig.board().set_execution_observer(&tree);
    EXPECT_EQ(rig.run(kRunLimit, kRunLimit), rig::RunEnd::Idle);
  }
};

// The contexts of `function` anywhere in the tree, outermost first.
void find_contexts(const CallTree& tree, const Node& node, const std::string& function,
                   std::vector<const Node*>& found) {
  if (node.function >= 0 && tree.functions()[node.function].name == function) found.push_back(&node);
  for (const Node* child : node.children) find_contexts(tree, *child, function, found);
}

std::vector<const Node*> contexts(const CallTree& tree, const std::string& function) {
  std::vector<const Node*> found;
  find_contexts(tree, tree.root(), function, found);
  return found;
}

std::uint64_t own_cycles(const Node& node) {
  std::uint64_t cycles = 0;
  for (const profile::Cost& cost : node.costs) cycles += cost.cycles;
  return cycles;
}

std::string parent_name(const CallTree& tree, const Node& node) {
  return node.parent && node.parent->function >= 0 ? tree.functions()[node.parent->function].name : "";
}

// The cycles a call of `function` from the idle loop takes on the board,
// the idle loop's branch to itself that ends it included.
std::uint64_t called_cycles(TestRig& rig, const std::string& function, const std::vector<std::uint32_t>& args) {
  const std::uint64_t before = rig.board().cycles();
  rig.call(function, args);
  return rig.board().cycles() - before;
}

TEST(Profile, ChargesEveryCycleOfTheRunFastAndExact) {
  for (const bool exact : {false, true}) {
    SCOPED_TRACE(exact ? "exact" : "fast");
    ProfiledRun run(exact);
    EXPECT_EQ(run.tree.total_cycles(), run.rig.board().cycles());
    EXPECT_EQ(profile::inclusive_cost(run.tree.root()).cycles, run.rig.board().cycles());
    std::uint64_t exclusive = 0;
    for (const profile::FunctionCycles& f : profile::cycles_by_function(run.tree)) exclusive += f.exclusive;
    EXPECT_EQ(exclusive, run.rig.board().cycles());
  }
}

// spin is subs and bne: at 72 MHz, two wait states, each iteration but the
// last costs subs 1, bne 1 + P 1 + W 2. Each context of spin and of the
// handler costs what the same call from the idle loop costs the board, less
// the same few cycles of the idle loop's branch that ends every such call;
// SysTick's frame costs the entry's 12 cycles and the return's 12 each time.
TEST(Profile, ChargesEachFunctionAndContextWhatTheCycleModelSays) {
  ProfiledRun run(false);
  TestRig alone(kProfileImage, no_module());
  const auto handler = contexts(run.tree, "SysTick_Handler");
  ASSERT_EQ(handler.size(), 1u);
  const std::uint64_t handler_once = own_cycles(*handler[0]) / kTicks;
  EXPECT_EQ(handler_once * kTicks, own_cycles(*handler[0]));
  const std::uint64_t idle_branch = called_cycles(alone, "SysTick_Handler", {}) - handler_once;
  EXPECT_GT(idle_branch, 0u);
  EXPECT_LT(idle_branch, 8u);
  const auto spins = contexts(run.tree, "spin");
  ASSERT_EQ(spins.size(), 2u);
  struct Expected {
    const char* caller;
    std::uint32_t count;
  };
  for (const Expected& e : {Expected{"outer", 100}, Expected{"middle", 250}}) {
    SCOPED_TRACE(e.caller);
    const auto it = std::find_if(spins.begin(), spins.end(),
                                 [&](const Node* n) { return parent_name(run.tree, *n) == e.caller; });
    ASSERT_NE(it, spins.end());
    EXPECT_EQ((*it)->calls, 1u);
    EXPECT_EQ(own_cycles(**it) + idle_branch, called_cycles(alone, "spin", {e.count}));
  }
  EXPECT_EQ(own_cycles(*spins[1]) - own_cycles(*spins[0]), 150u * 5);
  EXPECT_EQ(parent_name(run.tree, *contexts(run.tree, "middle").at(0)), "outer");
  EXPECT_EQ(parent_name(run.tree, *contexts(run.tree, "outer").at(0)), "main");

  const auto tick = contexts(run.tree, "exception SysTick");
  ASSERT_EQ(tick.size(), 1u);
  EXPECT_EQ(parent_name(run.tree, *tick[0]), "main");
  EXPECT_EQ(tick[0]->calls, kTicks);
  EXPECT_EQ(own_cycles(*tick[0]), kTicks * 24);
  EXPECT_EQ(handler[0]->parent, tick[0]);
  EXPECT_EQ(handler[0]->calls, kTicks);

  const auto levels = contexts(run.tree, "recurse");
  ASSERT_EQ(levels.size(), kDepth);
  for (const Node* level : levels) EXPECT_EQ(level->calls, 1u);
}

// What vistrel-sim writes, for a run in each mode.
struct Written {
  CommandResult result;
  std::string callgrind, lcov;
};

std::string read_file(const fs::path& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

Written run_profiled(const std::string& image, const std::string& name, const std::string& more = "") {
  const fs::path dir = process_directory("vistrel-profile");
  const fs::path callgrind = dir / (name + ".callgrind"), lcov = dir / (name + ".info");
  Written written;
  written.result = run_sim("run " + image + " --profile " + callgrind.string() + " --coverage " + lcov.string() +
                           " --stack-report " + more + " > /dev/null");
  written.callgrind = read_file(callgrind);
  written.lcov = read_file(lcov);
  return written;
}

TEST(Profile, FastAndExactWriteTheSameFilesAndReports) {
  const struct {
    const char* name;
    std::string image;
    std::string options;
  } cases[] = {{"profile_image", kProfileImage, "--no-module"},
               {"demonstration", VISTREL_ELF, ""},
               {"task_switcher", kTaskSwitcher, "--no-module --run-for 50ms"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Written fast = run_profiled(c.image, std::string(c.name) + "_fast", c.options);
    const Written exact = run_profiled(c.image, std::string(c.name) + "_exact", c.options + " --exact");
    ASSERT_EQ(fast.result.status, 0) << fast.result.errors;
    ASSERT_EQ(exact.result.status, 0) << exact.result.errors;
    EXPECT_FALSE(fast.callgrind.empty());
    EXPECT_EQ(fast.callgrind, exact.callgrind);
    EXPECT_EQ(fast.lcov, exact.lcov);
    const auto stacks = [](const std::string& errors) { return errors.substr(errors.find("main stack")); };
    EXPECT_EQ(stacks(fast.result.errors), stacks(exact.result.errors));
  }
}

// A debugger's breakpoints halt the core before an instruction it had
// counted: the count is taken back, and the profile is the one of a run
// without the debugger.
TEST(Profile, IsTheSameUnderTheDebuggerWithBreakpoints) {
  REQUIRE_TOOL("gdb-multiarch");
  const Written alone = run_profiled(kProfileImage, "alone", "--no-module");
  ASSERT_EQ(alone.result.status, 0) << alone.result.errors;
  const fs::path file = process_directory("vistrel-profile") / "debugged.callgrind";
  SimUnderDebugger sim(kProfileImage + " --no-module --profile " + file.string());
  ASSERT_NE(sim.port(), 0) << sim.output();
  const std::string said =
      run_gdb(sim.port(), {"break spin", "continue", "continue", "delete", "detach"}, GdbSetting(kProfileImage));
  EXPECT_NE(said.find("in spin"), std::string::npos) << said;
  ASSERT_EQ(sim.wait(), 0) << sim.output();
  EXPECT_EQ(read_file(file), alone.callgrind);
}

TEST(Profile, CallgrindAnnotateReadsTheFile) {
  REQUIRE_TOOL("callgrind_annotate");
  const Written written = run_profiled(kProfileImage, "annotated", "--no-module");
  ASSERT_EQ(written.result.status, 0) << written.result.errors;
  ProfiledRun run(false);
  const fs::path file = process_directory("vistrel-profile") / "annotated.callgrind";
  const CommandResult annotated = run_shell("callgrind_annotate --inclusive=yes " + file.string());
  ASSERT_EQ(annotated.status, 0) << annotated.errors;
  // its figures have thousands' commas
  const auto with_commas = [](std::uint64_t value) {
    std::string digits = std::to_string(value);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<std::size_t>(at), ",");
    return digits;
  };
  EXPECT_NE(annotated.output.find(with_commas(run.rig.board().cycles()) + " (100.0%)"), std::string::npos)
      << annotated.output;
  std::uint64_t spin = 0;
  for (const Node* node : contexts(run.tree, "spin")) spin += own_cycles(*node);
  EXPECT_TRUE(std::regex_search(annotated.output, std::regex(with_commas(spin) + R"( \([ 0-9.]+%\).*:spin)")))
      << annotated.output;
  EXPECT_NE(annotated.output.find("exception SysTick"), std::string::npos) << annotated.output;
}

TEST(Profile, GenhtmlReportsTheCoverageAndLcovMergesRuns) {
  REQUIRE_TOOL("genhtml");
  REQUIRE_TOOL("lcov");
  const Written written = run_profiled(kProfileImage, "covered", "--no-module");
  ASSERT_EQ(written.result.status, 0) << written.result.errors;
  // main's lines ran once each: the call of outer among them
  EXPECT_TRUE(std::regex_search(written.lcov, std::regex(R"(SF:.*profile_main\.c\n(.*\n)*FNDA:1,main\n)")))
      << written.lcov;
  EXPECT_TRUE(std::regex_search(written.lcov, std::regex(R"(DA:\d+,1\n)"))) << written.lcov;
  const fs::path dir = process_directory("vistrel-profile");
  const CommandResult merged = run_shell("lcov -q -a " + (dir / "covered.info").string() + " -a " +
                                         (dir / "covered.info").string() + " -o " + (dir / "merged.info").string());
  ASSERT_EQ(merged.status, 0) << merged.errors;
  EXPECT_NE(read_file(dir / "merged.info").find("FNDA:2,main"), std::string::npos);
  const CommandResult html =
      run_shell("genhtml -q -o " + (dir / "html").string() + " " + (dir / "merged.info").string());
  ASSERT_EQ(html.status, 0) << html.errors;
  EXPECT_TRUE(fs::exists(dir / "html" / "index.html"));
}

// Without a line table the functions alone are listed, and the run says so.
TEST(Profile, CoverageOfAnImageWithoutDebugInformationListsItsFunctions) {
  REQUIRE_TOOL("arm-none-eabi-objcopy");
  const fs::path stripped = process_directory("vistrel-profile") / "stripped.elf";
  ASSERT_EQ(run_shell("arm-none-eabi-objcopy --strip-debug " + kProfileImage + " " + stripped.string()).status, 0);
  const Written written = run_profiled(stripped.string(), "stripped", "--no-module");
  ASSERT_EQ(written.result.status, 0) << written.result.errors;
  EXPECT_NE(written.result.errors.find("has no line table (built without -g): --coverage lists its functions alone"),
            std::string::npos)
      << written.result.errors;
  EXPECT_NE(written.lcov.find("FNDA:20,recurse\n"), std::string::npos) << written.lcov;
  EXPECT_EQ(written.lcov.find("\nDA:"), std::string::npos) << written.lcov;
}

// An image with no symbols at all: --coverage would have nothing to list and
// is refused before the run; the stack report says the code outside every
// function once.
TEST(Profile, AnImageWithoutSymbols) {
  REQUIRE_TOOL("arm-none-eabi-objcopy");
  const fs::path bare = process_directory("vistrel-profile") / "bare.elf";
  ASSERT_EQ(run_shell("arm-none-eabi-objcopy --strip-all " + kProfileImage + " " + bare.string()).status, 0);
  expect_command_cases({
      {"coverage",
       "run " + bare.string() + " --no-module --coverage bare.info",
       2,
       {"--coverage bare.info: " + bare.string() +
        " has neither a line table nor a function symbol (stripped): there is nothing to list"}},
      {"stack report", "run " + bare.string() + " --no-module --stack-report", 0, {"in (outside every function) ("}},
  });
}

// The deepest the main stack goes is in the innermost of the recursion's
// levels, each 8 bytes below the one before, from where main calls it.
TEST(Profile, StackReportGivesTheRecursionsExactDepthAndChain) {
  board::ElfImage image = board::ElfImage::load(kProfileImage);
  rig::Rig rig(image, no_module());
  ASSERT_TRUE(rig.board().set_breakpoint(image.symbol("recurse")->address));
  ASSERT_EQ(rig.run(kRunLimit, kRunLimit), rig::RunEnd::Halted);
  const std::uint32_t entry_sp = rig.board().debug_register(13);
  const std::uint32_t initial_sp = rig.board().read_word(board::Board::kFlashBase);
  const std::uint32_t deepest = initial_sp - (entry_sp - 8 * kDepth);
  const std::uint32_t room = initial_sp - image.symbol("_sstack")->address;

  // the recursion's levels said once, with their count
  const std::string chain = "Reset_Handler > main > recurse (" + std::to_string(kDepth) + " times)";
  const std::string report = "main stack: " + std::to_string(deepest) + " bytes at the deepest of " +
                             std::to_string(room) + ", " + std::to_string(room - deepest) + " left, in " + chain + "\n";
  const std::string image_arg = kProfileImage + " --no-module --stack-report";
  const std::string left = std::to_string(room - deepest);
  const std::string within = std::to_string(room - deepest + 1);
  expect_command_cases({
      {"the report", "run " + image_arg, 0, {report}},
      {"a margin it keeps", "run " + image_arg + " --stack-margin " + left, 0, {report}},
      {"a margin it comes within", "run " + kProfileImage + " --no-module --stack-margin " + within, 4,
       {"left, within the margin of " + within + " bytes"}},
  });
}

// Each task's stack is its own, told apart by the frames its switcher
// returns through: each within its half of the array, its chain from the
// task's own function.
TEST(Profile, StackReportGivesEachTasksProcessStack) {
  const CommandResult run = run_sim("run " + kTaskSwitcher + " --no-module --run-for 50ms --stack-report > /dev/null");
  ASSERT_EQ(run.status, 0) << run.errors;
  for (const char* task : {"task0", "task1"}) {
    SCOPED_TRACE(task);
    const std::regex line(std::string("process stack of ") + task +
                          R"( in stacks: (\d+) bytes at the deepest of (\d+), (\d+) left, in )" + task + " > task");
    std::smatch found;
    ASSERT_TRUE(std::regex_search(run.errors, found, line)) << run.errors;
    EXPECT_LE(std::stoul(found[2]), 512u);  // STACK_WORDS 128
    EXPECT_EQ(std::stoul(found[1]) + std::stoul(found[3]), std::stoul(found[2]));
  }
}

TEST(Profile, BadOptionsAreRefusedWithTheirNames) {
  expect_command_cases({
      {"no top", "run " + kProfileImage + " --profile-top 0", 2, {"--profile-top"}},
      {"a margin below 0", "run " + kProfileImage + " --stack-margin -1", 2, {"--stack-margin"}},
      {"a profile nowhere", "run " + kProfileImage + " --profile /nonexistent/dir/out.callgrind", 2, {"--profile"}},
      {"coverage over the image", "run " + kProfileImage + " --coverage " + kProfileImage, 2, {"--coverage"}},
  });
}

}  // namespace
}  // namespace vistrel::test
