// Loops that wait for ever: a branch to itself in a handler, or behind a
// mask in thread mode, that no exception still to come can preempt is a
// fault, under --until and --run-for and in both modes, however many
// SysTick interrupts are still to come; one that a higher-priority interrupt
// still preempts runs on.
#include <gtest/gtest.h>

#include "rig/rig.h"
#include "support/command.h"
#include "support/test_rig.h"

namespace vistrel::test {
namespace {

// `run` of the image `name`.
std::string run(const std::string& name) { return "run " + test_image(name); }

const std::string kHardFault =
    "0x080000FC in HardFault_Handler: the core loops in the handler of HardFault (HFSR FORCED, CFSR PRECISERR "
    "BFARVALID, BFAR 0x60000000), taken at ";
const std::string kNoWayOut = "; no exception still to come can preempt it";
const std::string kPrimask = " in main: interrupts masked by PRIMASK, waiting for ever" + kNoWayOut;

TEST(HandlerLoops, ALoopNothingCanPreemptIsAFaultInEveryMode) {
  std::vector<CommandCase> cases;
  for (const char* mode : {"", " --exact"}) {
    for (const char* limit : {" --until 50", " --run-for 50ms"}) {
      const std::string options = std::string(" --no-module") + limit + mode;
      cases.push_back({"HardFault_Handler's while (1) with SysTick on",
                       run("Loops_hardfault") + options,
                       1,
                       {"firmware fault at 1.013 ms, " + kHardFault, kNoWayOut}});
      cases.push_back({"cpsid i; b . with SysTick on", run("Loops_primask") + options, 1, {kPrimask}});
      cases.push_back({"HardFault_Handler asleep in WFI with SysTick on",
                       run("Loops_hardfault_wfi") + options,
                       1,
                       {"in HardFault_Handler: the core loops in the handler of HardFault (HFSR FORCED",
                        ", asleep in WFI" + kNoWayOut}});
      cases.push_back({"BASEPRI above SysTick's priority, b .",
                       run("Loops_basepri") + options,
                       1,
                       {" in main: interrupts masked by BASEPRI 0x80, waiting for ever" + kNoWayOut}});
    }
    cases.push_back({"a PendSV handler SysTick preempts, for a set time",
                     run("Loops_preemptible") + " --no-module --run-for 50ms" + mode,
                     0,
                     {"stopped at 50.000 ms: time limit reached at 0x080000FC in PendSV_Handler"}});
    cases.push_back({"a PendSV handler SysTick preempts, to --until",
                     run("Loops_preemptible") + " --no-module --until 50" + mode,
                     3,
                     {"stopped at 50.000 ms: time limit reached", "the firmware runs in the handler of PendSV"}});
  }
  expect_command_cases(cases);
}

// While PendSV's handler loops, SysTick at priority 0 preempts it at every tick.
TEST(HandlerLoops, AHigherPriorityInterruptStillRunsBesideALoopingHandler) {
  for (const bool exact : {false, true}) {
    SCOPED_TRACE(exact);
    const board::ElfImage elf = board::ElfImage::load(std::string(VISTREL_FIRMWARE_DIR) + "/Loops_preemptible.elf");
    rig::RigOptions options;
    options.board.exact = exact;
    rig::Rig rig(elf, options);
    EXPECT_EQ(rig.run(board::millis(50), board::millis(12'000)), rig::RunEnd::TimeLimit);
    EXPECT_TRUE(rig.board().faults().empty());
    EXPECT_EQ(rig.board().active_exception(), board::exception::kPendSv);
    // a tick each millisecond from SysTick_Config at 1.013 ms
    EXPECT_EQ(rig.board().read_word(elf.symbol("ticks")->address), 48u);
  }
}

}  // namespace
}  // namespace vistrel::test
