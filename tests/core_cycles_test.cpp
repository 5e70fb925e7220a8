// What one step of the own core costs, from the cycles its decoder takes
// from the cycle model's table: the class's cycles, + N for multiple
// transfers, + the refill of a taken branch, and the operand-dependent
// cycles of divides and long multiplies. On memory without wait states.
#include <gtest/gtest.h>

#include <vector>

#include "core/core.h"
#include "core/reference/memory.h"

namespace {

using namespace vistrel::core;

constexpr std::uint32_t kFlash = 0x0800'0000, kRam = 0x2000'0000;

struct Cost {
  const char* name;
  std::vector<std::uint16_t> code;
  std::uint32_t r1, r2;  // operands
  std::uint32_t cycles;
};

class StepCost : public testing::TestWithParam<Cost> {};

TEST_P(StepCost, IsTheCycleModelsClassCost) {
  const Cost& cost = GetParam();
  std::vector<std::uint8_t> code;
  for (const std::uint16_t halfword : cost.code) {
    code.push_back(static_cast<std::uint8_t>(halfword));
    code.push_back(static_cast<std::uint8_t>(halfword >> 8));
  }
  RecordingBus bus({Region{kFlash, code, false}, Region{kRam, std::vector<std::uint8_t>(0x1000), true}});
  Core core(bus);
  core.regs.r[0] = kRam + 0x100;
  core.regs.r[1] = cost.r1;
  core.regs.r[2] = cost.r2;
  core.regs.r[kSp] = kRam + 0x800;
  core.regs.r[kLr] = kFlash | 1;
  core.regs.r[kPc] = kFlash;
  const StepResult step = core.step();
  ASSERT_EQ(step.event, Event::Retired);
  EXPECT_EQ(step.cycles, cost.cycles);
}

INSTANTIATE_TEST_SUITE_P(
    Core, StepCost,
    testing::Values(
        Cost{"MovsImmediate", {0x2005}, 0, 0, 1}, Cost{"LdrImmediate", {0x6801}, 0, 0, 2},
        Cost{"StrImmediate", {0x6001}, 0, 0, 1}, Cost{"StrRegisterOffset", {0x5081}, 0, 4, 2},
        Cost{"PushFiveRegisters", {0xB50F}, 0, 0, 1 + 5}, Cost{"PopWithPcRefillsFromMemory", {0xBD01}, 0, 0, 1 + 2 + 3},
        Cost{"BranchTakenRefillsOnce", {0xE7FE}, 0, 0, 1 + 1}, Cost{"BxLrRefillsTwice", {0x4770}, 0, 0, 1 + 2},
        Cost{"BeqNotTaken", {0xD000}, 0, 0, 1}, Cost{"MulW", {0xFB01, 0xF000}, 3, 0, 1},
        Cost{"Mla", {0xFB01, 0x3002}, 3, 4, 2},
        // 100 / 10: a quotient of 4 bits, 2 + 10 * 4 / 32 rounded up
        Cost{"UdivSmallQuotient", {0xFBB1, 0xF0F2}, 100, 10, 4}, Cost{"UdivByZero", {0xFBB1, 0xF0F2}, 100, 0, 2},
        Cost{"UmullSmallOperands", {0xFBA2, 0x0103}, 5, 7, 3}, Cost{"LdrdTwoWords", {0xE9D2, 0x0100}, 0, kRam, 1 + 2}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
