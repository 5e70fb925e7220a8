// The core against Unicorn in lockstep: each instruction group of
// instruction_groups.s, the known departures of the reference, and the
// straight-line start of every image the tree builds, with plain memory
// where the peripherals are.
#include <gtest/gtest.h>

#include <filesystem>

#include "board/elf_image.h"
#include "core/reference/lockstep.h"

namespace {

using namespace vistrel::core;

constexpr std::uint32_t kFlash = 0x0800'0000, kRam = 0x2000'0000;

// tests/core/instruction_groups.s, assembled for the Cortex-M3
constexpr std::uint16_t kGroups[] = {
    0x2005, 0x1CC1, 0x1A0A, 0x07C3, 0x085C, 0x111D, 0x2607, 0x41F3, 0x4151, 0x418A, 0x4264, 0x42AC, 0x42C8, 0x4230,
    0x43F6, 0x4306, 0x438E, 0x4346, 0x404E, 0xBE00, 0xF04F, 0x10AB, 0xF64B, 0x61EF, 0xF6CD, 0x61AD, 0xF111, 0x427F,
    0xEB02, 0x13F1, 0xEBB3, 0x0412, 0xF064, 0x05F0, 0xEA95, 0x0FE4, 0xEA5F, 0x0635, 0xFA06, 0xF700, 0xFA55, 0xF801,
    0xF428, 0x797F, 0xEBC9, 0x0A88, 0xEB4A, 0x0B09, 0xF17B, 0x0C01, 0xF601, 0x20BC, 0xF2A0, 0x1123, 0xF5B1, 0x7F80,
    0xBE00, 0xF240, 0x0001, 0xF2C8, 0x0000, 0xFAB0, 0xF180, 0xFA90, 0xF2A0, 0xBA0B, 0xBA54, 0xBADD, 0xF3C0, 0x06C6,
    0xF340, 0x7703, 0xF360, 0x180F, 0xF36F, 0x280A, 0xF300, 0x0907, 0xF3A0, 0x0A87, 0xFA4F, 0xFB80, 0xFA1F, 0xFC90,
    0xB211, 0xB2DA, 0xBE00, 0xF06F, 0x0006, 0xF248, 0x61A0, 0xF2C0, 0x0101, 0xFB00, 0xF201, 0xFB00, 0x2301, 0xFB00,
    0x3411, 0xFBA0, 0x5601, 0xFB80, 0x7801, 0xFBE0, 0x5601, 0xFBC0, 0x7801, 0xFBB1, 0xF9F0, 0xFB91, 0xFAF0, 0xF04F,
    0x0B00, 0xFBB1, 0xFCFB, 0xBE00, 0x481C, 0x21AB, 0x6001, 0x7141, 0x80C1, 0x6802, 0x7943, 0xF990, 0x4005, 0x88C5,
    0xF9B0, 0x6006, 0xF840, 0x1F04, 0xF850, 0x7904, 0x2203, 0xF840, 0x1022, 0xF850, 0x8022, 0xF810, 0x9C01, 0xE9C0,
    0x1204, 0xE9D0, 0xAB04, 0xB50F, 0xBCF0, 0xBC02, 0xC006, 0xE930, 0x0018, 0xE92D, 0x0F00, 0xE8BD, 0x0F00, 0xF8D0,
    0xC001, 0xE850, 0x5F00, 0xE840, 0x1600, 0xE840, 0x1700, 0xE8D0, 0x5F4F, 0xF3BF, 0x8F2F, 0xE8C0, 0x1F46, 0xF8DF,
    0x9004, 0xE001, 0xF00D, 0xCAFE, 0xBE00, 0x0000, 0x0100, 0x2000, 0x2000, 0x2800, 0xBF06, 0x2101, 0x3102, 0x2109,
    0xBF18, 0x2205, 0xBF4C, 0x2301, 0x2302, 0xB100, 0x2401, 0xB900, 0x2502, 0xF000, 0xF801, 0xE000, 0x4770, 0xA602,
    0x3601, 0x47B0, 0xE003, 0xBF00, 0xF04F, 0x0742, 0x4770, 0x2001, 0xE8DF, 0xF000, 0x0100, 0xF3EF, 0x8800, 0xF380,
    0x8800, 0xF3EF, 0x8910, 0x20FF, 0xF380, 0x8811, 0xF3EF, 0x8A11, 0x2030, 0xF380, 0x8812, 0xF3EF, 0x8B11, 0xB672,
    0xF3EF, 0x8C10, 0xB662, 0xF3BF, 0x8F4F, 0xF3BF, 0x8F6F, 0xF3BF, 0x8F5F, 0xBF00, 0xBF10, 0xF3EF, 0x8114, 0xF3EF,
    0x8208, 0xBE00,
};

std::vector<Region> memory(const std::vector<std::uint8_t>& code) {
  Region flash{kFlash, code, false};
  flash.bytes.resize((code.size() + 0xFFF) & ~std::size_t{0xFFF});
  return {flash, Region{kRam, std::vector<std::uint8_t>(0x5000), true}};
}

std::vector<std::uint8_t> bytes(const std::uint16_t* halfwords, std::size_t count) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i < count; ++i) {
    out.push_back(static_cast<std::uint8_t>(halfwords[i]));
    out.push_back(static_cast<std::uint8_t>(halfwords[i] >> 8));
  }
  return out;
}

Registers at(std::uint32_t pc) {
  Registers regs;
  regs.r[kSp] = kRam + 0x4000;
  regs.other_sp = kRam + 0x3000;
  regs.r[kPc] = pc;
  for (unsigned i = 0; i < 13; ++i) regs.r[i] = 0x1111'1111u * i;
  return regs;
}

struct Group {
  const char* name;
  std::uint32_t offset;  // into kGroups, in bytes
};

class InstructionGroup : public testing::TestWithParam<Group> {};

TEST_P(InstructionGroup, RunsAsTheReferenceDoesToItsBreakpoint) {
  const LockstepRun run =
      run_lockstep(memory(bytes(kGroups, std::size(kGroups))), at(kFlash + GetParam().offset), 1000);
  ASSERT_FALSE(run.difference) << *run.difference;
  EXPECT_EQ(run.departure, KnownDeparture::None) << run.stop;
  // MSR BASEPRI with 0xFF: the one departure the groups pass
  const bool basepri_written = std::string(GetParam().name) == "control";
  EXPECT_EQ(run.passed, basepri_written ? std::vector{KnownDeparture::BasepriAllBits} : std::vector<KnownDeparture>{});
  EXPECT_NE(run.stop.find("exception model"), std::string::npos) << run.stop;
  EXPECT_GT(run.steps, 5u);
}

INSTANTIATE_TEST_SUITE_P(Core, InstructionGroup,
                         testing::Values(Group{"alu", 0x00}, Group{"wide", 0x28}, Group{"bits", 0x72},
                                         Group{"mul", 0xAE}, Group{"mem", 0xE8}, Group{"control", 0x160}),
                         [](const auto& info) { return std::string(info.param.name); });

struct Departure {
  const char* name;
  std::vector<std::uint16_t> code;
  KnownDeparture departure;
};

class ReferenceDeparture : public testing::TestWithParam<Departure> {};

TEST_P(ReferenceDeparture, IsNamedNotHidden) {
  const Departure& d = GetParam();
  const LockstepRun run = run_lockstep(memory(bytes(d.code.data(), d.code.size())), at(kFlash), 100);
  ASSERT_FALSE(run.difference) << *run.difference;
  EXPECT_EQ(run.departure, d.departure) << run.stop;
}

INSTANTIATE_TEST_SUITE_P(Core, ReferenceDeparture,
                         testing::Values(
                             // movw r0, #0x0101; movt r0, #0x2000; ldm r0, {r1, r2}
                             Departure{"UnalignedLdm",
                                       {0xF240, 0x1001, 0xF2C2, 0x0000, 0xE890, 0x0006, 0xBE00},
                                       KnownDeparture::UnalignedAlwaysFaults},
                             // movw r0, #0x0102; movt r0, #0x2000; ldrd r1, r2, [r0]
                             Departure{"UnalignedLdrd",
                                       {0xF240, 0x1002, 0xF2C2, 0x0000, 0xE9D0, 0x1200, 0xBE00},
                                       KnownDeparture::UnalignedAlwaysFaults},
                             // movw r0, #0x0102; movt r0, #0x2000; ldrex r1, [r0]
                             Departure{"UnalignedLdrex",
                                       {0xF240, 0x1002, 0xF2C2, 0x0000, 0xE850, 0x1F00, 0xBE00},
                                       KnownDeparture::UnalignedExclusiveAborts},
                             // mov r5, #0x40000000; cmp r0, r0; itte eq; ldreq r3, [r5] (no memory there);
                             // moveq r3, #1; movne r3, #0x11
                             Departure{"BusFaultInsideItBlock",
                                       {0xF04F, 0x4580, 0x4280, 0xBF06, 0x682B, 0x2301, 0x2311, 0xBE00},
                                       KnownDeparture::FaultInsideItBlock},
                             // movw r0, #0x0100; movt r0, #0x2000; ldrex r1, [r0]; adds r1, #1; str r1, [r0];
                             // strex r2, r1, [r0]
                             Departure{"StrexAfterPlainStore",
                                       {0xF240, 0x1000, 0xF2C2, 0x0000, 0xE850, 0x1F00, 0x3101, 0x6001, 0xE840, 0x1200,
                                        0xBE00},
                                       KnownDeparture::ExclusiveAfterStore},
                             // setend be
                             Departure{"Setend", {0xB658, 0xBE00}, KnownDeparture::OtherExtension}),
                         [](const auto& info) { return std::string(info.param.name); });

// Departures the run goes on past, from the core's value.
class PassedDeparture : public testing::TestWithParam<Departure> {};

TEST_P(PassedDeparture, IsNamedAndPassed) {
  const Departure& d = GetParam();
  const LockstepRun run = run_lockstep(memory(bytes(d.code.data(), d.code.size())), at(kFlash), 100);
  ASSERT_FALSE(run.difference) << *run.difference;
  EXPECT_EQ(run.departure, KnownDeparture::None) << run.stop;
  EXPECT_EQ(run.passed, std::vector{d.departure});
}

INSTANTIATE_TEST_SUITE_P(
    Core, PassedDeparture,
    testing::Values(
        // movs r0, #0x21; msr psp, r0; mrs r1, psp
        Departure{"PspLowBits", {0x2021, 0xF380, 0x8809, 0xF3EF, 0x8109, 0xBE00}, KnownDeparture::SpLowBits},
        // movs r0, #0xFF; msr control, r0; mrs r1, control
        Departure{"ControlBits2And3", {0x20FF, 0xF380, 0x8814, 0xF3EF, 0x8114, 0xBE00}, KnownDeparture::ControlFpca},
        // movs r0, #0xFF; msr basepri, r0; mrs r1, basepri
        Departure{"BasepriLowBits", {0x20FF, 0xF380, 0x8811, 0xF3EF, 0x8111, 0xBE00}, KnownDeparture::BasepriAllBits},
        // movs r0, #0x20; msr basepri, r0; movs r1, #1; msr control, r1 (unprivileged); mrs r2, basepri
        Departure{"BasepriReadUnprivileged",
                  {0x2020, 0xF380, 0x8811, 0x2101, 0xF381, 0x8814, 0xF3EF, 0x8211, 0xBE00},
                  KnownDeparture::MaskReadUnprivileged}),
    [](const auto& info) { return std::string(info.param.name); });

// The reference ends a step inside an IT block where the block's
// translation ends (after an MSR), and counts only the instructions that
// execute: the core catches up to wherever that step stopped.
struct Catching {
  const char* name;
  std::vector<std::uint16_t> code;
  const char* stop;  // how the run ends
};

class ReferenceStep : public testing::TestWithParam<Catching> {};

TEST_P(ReferenceStep, IsCaughtUpTo) {
  const Catching& c = GetParam();
  const LockstepRun run = run_lockstep(memory(bytes(c.code.data(), c.code.size())), at(kFlash), 100);
  ASSERT_FALSE(run.difference) << *run.difference;
  EXPECT_EQ(run.departure, KnownDeparture::None) << run.stop;
  EXPECT_NE(run.stop.find(c.stop), std::string::npos) << run.stop;
}

INSTANTIATE_TEST_SUITE_P(
    Core, ReferenceStep,
    testing::Values(
        // movs r0, #0; cmp r0, r0; itee cs; msrcs basepri, r0; movcc r2, #2; movcc r3, #3;
        // movs r4, #4: the block's skipped end and the MOVS after it in one step
        Catching{"PastASkippedEnd",
                 {0x2000, 0x4280, 0xBF2E, 0xF380, 0x8811, 0x2202, 0x2303, 0x2404, 0xBE00},
                 "exception model"},
        // mov r5, #0x40000000; movs r0, #0; cmp r0, r0; ite cs; msrcs basepri, r0; movcc r2, #2;
        // ldr r3, [r5] (no memory there): the step stops on the load after the skipped end
        Catching{"ToAFaultPastASkippedEnd",
                 {0xF04F, 0x4580, 0x2000, 0x4280, 0xBF2C, 0xF380, 0x8811, 0x2202, 0x682B, 0xBE00},
                 "both faulted"},
        // cmp r0, r0; itet cs; yieldcs; movcc r1, #1; movcs r2, #2: the reference calls the YIELD
        // invalid having retired it
        Catching{"PastAYieldInside", {0x4280, 0xBF2A, 0xBF10, 0x2101, 0x2202, 0xBE00}, "exception model"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Core, BasepriKeepsItsFourImplementedBits) {
  // movs r0, #0xFF; msr basepri, r0; mrs r1, basepri; bkpt
  const std::uint16_t code[] = {0x20FF, 0xF380, 0x8811, 0xF3EF, 0x8111, 0xBE00};
  RecordingBus bus(memory(bytes(code, std::size(code))));
  Core core(bus);
  core.regs = at(kFlash);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(core.step().event, Event::Retired);
  EXPECT_EQ(core.regs.r[1], 0xF0u);
}

// From reset, with the peripherals' and the system's address ranges as plain
// memory (reads answer what was written, 0 at first), so the start-up code
// runs on until it polls a ready flag that never sets, or the step limit.
TEST(Core, EveryImageStartsAsTheReferenceRunsIt) {
  int images = 0;
  std::uint64_t steps = 0;
  for (const auto& entry : std::filesystem::directory_iterator(VISTREL_FIRMWARE_DIR)) {
    if (entry.path().extension() != ".elf") continue;
    const auto image = vistrel::board::ElfImage::load(entry.path().string());
    std::vector<std::uint8_t> flash(0x10000, 0xFF);
    for (const auto& segment : image.segments())
      if (segment.address >= kFlash && segment.address - kFlash + segment.bytes.size() <= flash.size())
        std::copy(segment.bytes.begin(), segment.bytes.end(), flash.begin() + (segment.address - kFlash));
    Registers regs;
    regs.r[kSp] = static_cast<std::uint32_t>(flash[0] | flash[1] << 8 | flash[2] << 16 | flash[3] << 24);
    regs.r[kPc] = static_cast<std::uint32_t>(flash[4] | flash[5] << 8 | flash[6] << 16 | flash[7] << 24) & ~1u;
    std::vector<Region> regions = memory(flash);
    regions.push_back({0x4000'0000, std::vector<std::uint8_t>(0x3'0000), true});  // APB1, APB2, AHB
    regions.push_back({0xE000'0000, std::vector<std::uint8_t>(0x1'0000), true});  // ITM, DWT, NVIC, SCB
    const LockstepRun run = run_lockstep(regions, regs, 20'000);
    EXPECT_FALSE(run.difference) << entry.path() << ": " << run.difference.value_or("");
    steps += run.steps;
    ++images;
  }
  EXPECT_GT(images, 10);
  EXPECT_GT(steps, 1000u * images);
}

}  // namespace
