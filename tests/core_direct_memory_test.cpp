// The core on memory it reaches itself (a Bus's direct regions) runs as it
// does through Bus::read and Bus::write, and its decoded records follow the
// code: a store to an instruction, flash programmed through the bus, an
// alias of flash, a change behind the core's back.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <ostream>
#include <stdexcept>
#include <tuple>
#include <vector>

#include "board/elf_image.h"
#include "core/core.h"
#include "core/reference/memory.h"

namespace {

using namespace vistrel::core;

constexpr std::uint32_t kFlash = 0x0800'0000, kRam = 0x2000'0000;

std::vector<Region> image_memory(const vistrel::board::ElfImage& image) {
  std::vector<std::uint8_t> flash(0x10000, 0xFF);
  for (const auto& segment : image.segments())
    if (segment.address >= kFlash && segment.address - kFlash + segment.bytes.size() <= flash.size())
      std::copy(segment.bytes.begin(), segment.bytes.end(), flash.begin() + (segment.address - kFlash));
  return {Region{kFlash, flash, false}, Region{kRam, std::vector<std::uint8_t>(0x5000), true},
          Region{0x4000'0000, std::vector<std::uint8_t>(0x3'0000), true},   // APB1, APB2, AHB as plain memory
          Region{0xE000'0000, std::vector<std::uint8_t>(0x1'0000), true}};  // ITM, DWT, NVIC, SCB
}

std::uint32_t word(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | bytes[at + 3] << 24);
}

bool same(const Registers& a, const Registers& b) {
  return std::equal(std::begin(a.r), std::end(a.r), std::begin(b.r)) && a.xpsr() == b.xpsr() &&
         a.other_sp == b.other_sp && a.primask == b.primask && a.basepri == b.basepri && a.faultmask == b.faultmask &&
         a.control == b.control;
}

// Each image from reset, on two cores: one whose loads and stores go through
// the bus, one that makes them itself; after every step both agree.
TEST(Core, EveryImageRunsAlikeOnDirectMemory) {
  int images = 0;
  for (const auto& entry : std::filesystem::directory_iterator(VISTREL_FIRMWARE_DIR)) {
    if (entry.path().extension() != ".elf") continue;
    const std::vector<Region> regions = image_memory(vistrel::board::ElfImage::load(entry.path().string()));
    RecordingBus through_bus(regions), direct(regions, DataPath::Direct);
    Core slow(through_bus), fast(direct);
    slow.regs.r[kSp] = word(regions[0].bytes, 0);
    slow.regs.r[kPc] = word(regions[0].bytes, 4) & ~1u;
    fast.regs = slow.regs;
    for (int steps = 0; steps < 20'000; ++steps) {
      const StepResult a = slow.step(), b = fast.step();
      ASSERT_EQ(a.event, b.event) << entry.path() << " at step " << steps;
      ASSERT_EQ(a.cycles, b.cycles) << entry.path() << " at step " << steps;
      ASSERT_TRUE(same(slow.regs, fast.regs))
          << entry.path() << " at step " << steps << ", pc " << std::hex << slow.regs.r[kPc];
      if (a.event != Event::Retired) break;
      through_bus.accesses().clear();
    }
    for (std::size_t i = 0; i < regions.size(); ++i)
      EXPECT_EQ(through_bus.regions()[i].bytes, direct.regions()[i].bytes) << entry.path() << ", region " << i;
    ++images;
  }
  EXPECT_GT(images, 10);
}

// How much of SmallBus the core reaches itself.
enum class Reach : std::uint8_t { Everything, Fetches, Nothing };

// Flash of 4 KiB at 0x08000000 and aliased at 0, RAM of 4 KiB: all of it
// direct, only fetched directly (loads and stores through the bus), or all
// through the bus. A write to flash programs it, as the board's flash
// interface does.
class SmallBus final : public Bus {
 public:
  explicit SmallBus(Reach reach) : reach_(reach) {}
  bool read(std::uint32_t address, unsigned size, std::uint32_t& value) override {
    const std::uint8_t* p = at(address, size);
    if (!p) return false;
    value = 0;
    std::memcpy(&value, p, size);
    return true;
  }
  bool write(std::uint32_t address, unsigned size, std::uint32_t value) override {
    std::uint8_t* p = at(address, size);
    if (!p) return false;
    std::memcpy(p, &value, size);
    return true;
  }
  std::vector<DirectRegion> direct_regions() override {
    if (reach_ == Reach::Nothing) return {};
    const bool data = reach_ == Reach::Everything;
    return {{kFlash, kSize, flash.data(), false, data},
            {0, kSize, flash.data(), false, data},
            {kRam, kSize, ram.data(), true, data}};
  }
  void put(std::uint32_t address, const std::vector<std::uint16_t>& code) {
    for (std::uint32_t i = 0; i < code.size(); ++i) std::memcpy(at(address + 2 * i, 2), &code[i], 2);
  }

  static constexpr std::uint32_t kSize = 0x1000;
  std::vector<std::uint8_t> flash = std::vector<std::uint8_t>(kSize, 0xFF), ram = std::vector<std::uint8_t>(kSize);

 private:
  std::uint8_t* at(std::uint32_t address, unsigned size) {
    for (const std::uint32_t base : {kFlash, 0u})
      if (address >= base && address - base + size <= kSize) return flash.data() + (address - base);
    if (address >= kRam && address - kRam + size <= kSize) return ram.data() + (address - kRam);
    return nullptr;
  }
  Reach reach_;
};

// Runs to the BKPT, at most `limit` steps.
void run(Core& core, int limit = 100) {
  for (int i = 0; i < limit; ++i) {
    const StepResult step = core.step();
    if (step.event == Event::Bkpt) return;
    ASSERT_EQ(step.event, Event::Retired) << "at pc " << std::hex << core.regs.r[kPc];
  }
  FAIL() << "no BKPT";
}

// A loop whose first pass rewrites an instruction it has already executed
// with a store of `halfword` to `target`; the second pass runs what was
// written, so r2 ends as the new instruction leaves it.
struct Rewrite {
  const char* name;
  std::uint32_t code;    // where the loop is and runs
  std::uint32_t target;  // the halfword the store rewrites
  std::vector<std::uint16_t> loop;
  std::uint16_t halfword;
  std::uint32_t r2;
};
void PrintTo(const Rewrite& rewrite, std::ostream* out) { *out << rewrite.name; }

// movs r2, #1; strh r1, [r0]; subs r3, #1; bne 0b; bkpt
std::vector<std::uint16_t> rewrite_movs() { return {0x2201, 0x8001, 0x3B01, 0xD1FB, 0xBE00}; }
// movw r2, #1; strh r1, [r0]; subs r3, #1; bne 0b; bkpt: the store is to its second halfword
std::vector<std::uint16_t> rewrite_movw() { return {0xF240, 0x0201, 0x8001, 0x3B01, 0xD1FA, 0xBE00}; }

class RecordsFollowTheCode : public testing::TestWithParam<std::tuple<Rewrite, Reach>> {};

TEST_P(RecordsFollowTheCode, AfterAStoreToAnInstruction) {
  const auto& [rewrite, reach] = GetParam();
  SmallBus bus(reach);
  bus.put(rewrite.code, rewrite.loop);
  Core core(bus);
  core.regs.r[0] = rewrite.target;
  core.regs.r[1] = rewrite.halfword;
  core.regs.r[3] = 2;
  core.regs.r[kSp] = kRam + SmallBus::kSize;
  core.regs.r[kPc] = rewrite.code;
  run(core);
  EXPECT_EQ(core.regs.r[2], rewrite.r2);
}

INSTANTIATE_TEST_SUITE_P(
    Core, RecordsFollowTheCode,
    testing::Combine(
        testing::Values(Rewrite{"RamInstruction", kRam, kRam, rewrite_movs(), 0x2207, 7},            // movs r2, #7
                        Rewrite{"SecondHalfOfAWideOne", kRam, kRam + 2, rewrite_movw(), 0x0207, 7},  // movw r2, #7
                        Rewrite{"FlashProgrammedThroughTheBus", kFlash, kFlash, rewrite_movs(), 0x2207, 7},
                        Rewrite{"FlashThroughItsAliasAtZero", 0, kFlash, rewrite_movs(), 0x2207, 7},
                        Rewrite{"AliasAtZeroThroughFlash", kFlash + 0x100, 0x100, rewrite_movs(), 0x2207, 7}),
        testing::Values(Reach::Everything, Reach::Fetches)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) +
             (std::get<1>(info.param) == Reach::Everything ? "Direct" : "ThroughTheBus");
    });

// Code in RAM changed behind the core's back, then invalidated: exactly, or
// by a range wider than the cache of code outside direct memory.
struct Change {
  const char* name;
  Reach reach;
  std::uint32_t from, to;
};
void PrintTo(const Change& change, std::ostream* out) { *out << change.name; }

class InvalidateDecodesAnew : public testing::TestWithParam<Change> {};

constexpr std::uint32_t kCode = kRam + 0x100;

TEST_P(InvalidateDecodesAnew, CodeChangedBehindTheCoresBack) {
  const Change& change = GetParam();
  SmallBus bus(change.reach);
  bus.put(kCode, {0x2201, 0xBE00});  // movs r2, #1; bkpt
  Core core(bus);
  core.regs.r[kPc] = kCode;
  run(core);
  bus.put(kCode, {0x2209});  // movs r2, #9
  core.invalidate(change.from, change.to);
  core.regs.r[kPc] = kCode;
  run(core);
  EXPECT_EQ(core.regs.r[2], 9u);
}

INSTANTIATE_TEST_SUITE_P(Core, InvalidateDecodesAnew,
                         testing::Values(Change{"DirectExactly", Reach::Everything, kCode, kCode + 2},
                                         Change{"DirectWide", Reach::Everything, kFlash, kCode + 0x100},
                                         Change{"ThroughTheBusExactly", Reach::Nothing, kCode, kCode + 2},
                                         Change{"ThroughTheBusWide", Reach::Nothing, kCode - 0x4000, kCode + 0x100}),
                         [](const auto& info) { return std::string(info.param.name); });

// Two regions over overlapping bytes that are not the same bytes: a store
// through one would leave the other's records stale, so the core refuses them.
class OverlappingBus final : public Bus {
 public:
  bool read(std::uint32_t, unsigned, std::uint32_t&) override { return false; }
  bool write(std::uint32_t, unsigned, std::uint32_t) override { return false; }
  std::vector<DirectRegion> direct_regions() override {
    return {{kFlash, 0x100, bytes.data(), false}, {0, 0x100, bytes.data() + 0x80, false}};
  }
  std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(0x200);
};

TEST(Core, RefusesDirectRegionsSharingPartOfTheirBytes) {
  OverlappingBus bus;
  EXPECT_THROW(Core core(bus), std::invalid_argument);
}

}  // namespace
