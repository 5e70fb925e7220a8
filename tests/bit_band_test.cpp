// The bit-band aliases as the core sees them: each word of an alias a bit of
// SRAM or of a peripheral register, for loads and stores of every size, a
// store to a register one read and one write of it (so its rc_w0 and rc_w1
// bits behave as on the chip), a store to RAM as the core's own stores, and a
// clock set-up through the aliases reaching 72 MHz.
#include <gtest/gtest.h>

#include <memory>

#include "support/pin_images.h"
#include "support/test_rig.h"

namespace vistrel::test {
namespace {

constexpr std::uint32_t kRcc = 0x4002'1000, kApb2enr = kRcc + 0x18, kApb1enr = kRcc + 0x1C;
constexpr std::uint32_t kGpioC = 0x4001'1000, kTim2 = 0x4000'0000, kExti = 0x4001'0400;

// The alias word of bit `bit` of the byte at `address`.
constexpr std::uint32_t alias(std::uint32_t address, std::uint32_t bit) {
  const std::uint32_t alias_base = address >= 0x4000'0000 ? 0x4200'0000 : 0x2200'0000;
  return alias_base + (address & 0x000F'FFFF) * 32 + bit * 4;
}

std::unique_ptr<TestRig> cases() {
  return std::make_unique<TestRig>(std::string(VISTREL_FIRMWARE_DIR) + "/BitBand_cases.elf");
}

std::uint32_t load(TestRig& rig, std::uint32_t address, std::uint32_t size) {
  rig.call("alias_load", {address, size});
  return rig.board().returned_value();
}

void store(TestRig& rig, std::uint32_t address, std::uint32_t value, std::uint32_t size) {
  rig.call("alias_store", {address, value, size});
}

void set_word(board::Board& board, std::uint32_t address, std::uint32_t word) {
  board.write_bytes(address, {static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8),
                              static_cast<std::uint8_t>(word >> 16), static_cast<std::uint8_t>(word >> 24)});
}

struct SramCase {
  const char* name;
  std::uint32_t before;
  std::uint32_t byte, bit, size;
  bool is_store;
  std::uint32_t value;     // stored
  std::uint32_t expected;  // loaded, or the word after the store
};

void PrintTo(const SramCase& c, std::ostream* out) { *out << c.name; }

class SramAlias : public testing::TestWithParam<SramCase> {};

// Only bit 0 of a stored value counts, and a load answers 0 or 1 whatever its size.
TEST_P(SramAlias, AccessesOneBitOfTheWord) {
  const SramCase& c = GetParam();
  const auto rig = cases();
  const std::uint32_t word = rig->place({0, 0, 0, 0});
  set_word(rig->board(), word, c.before);
  const std::uint32_t address = alias(word + c.byte, c.bit);
  if (c.is_store) {
    store(*rig, address, c.value, c.size);
    EXPECT_EQ(rig->board().read_word(word), c.expected);
  } else {
    EXPECT_EQ(load(*rig, address, c.size), c.expected);
    EXPECT_EQ(rig->board().read_word(word), c.before);
  }
}

INSTANTIATE_TEST_SUITE_P(BitBand, SramAlias,
                         testing::Values(SramCase{"WordLoadOfASetBit", 0x0000'0001, 0, 0, 4, false, 0, 1},
                                         SramCase{"WordLoadOfAClearBit", 0xFF7F'FFFF, 2, 7, 4, false, 0, 0},
                                         SramCase{"HalfwordLoad", 0x0080'0000, 2, 7, 2, false, 0, 1},
                                         SramCase{"ByteLoad", 0x0000'0800, 1, 3, 1, false, 0, 1},
                                         SramCase{"WordStoreWithBit0Clear", 0xFFFF'FFFF, 1, 3, 4, true, 0xFFFF'FFFE,
                                                  0xFFFF'F7FF},
                                         SramCase{"HalfwordStore", 0x0000'0000, 0, 5, 2, true, 0x0003, 0x0000'0020},
                                         SramCase{"ByteStore", 0x0000'0000, 3, 0, 1, true, 0x01, 0x0100'0000}),
                         [](const testing::TestParamInfo<SramCase>& info) { return std::string(info.param.name); });

// HAL_RCC_OscConfig's way to HSI: CR[0]: HSION through 0x42420000, and
// CR[1]: HSIRDY following it.
TEST(BitBand, RccCrHsionThroughItsAlias) {
  const auto rig = cases();
  ASSERT_EQ(alias(kRcc, 0), 0x4242'0000u);
  EXPECT_EQ(load(*rig, alias(kRcc, 0), 4), 1u);
  store(*rig, alias(kRcc, 0), 0, 4);
  EXPECT_EQ(debug_word(rig->board(), kRcc) & 0x3u, 0u);
  EXPECT_EQ(load(*rig, alias(kRcc, 1), 4), 0u);
  store(*rig, alias(kRcc, 0), 1, 4);
  EXPECT_EQ(debug_word(rig->board(), kRcc) & 0x3u, 0x3u);
  // PLLON and HSEON are as SystemInit left them
  EXPECT_EQ(debug_word(rig->board(), kRcc) & 0x0101'0000u, 0x0101'0000u);
}

// ODR[13] through its alias drives PC13.
TEST(BitBand, GpioOdrBitDrivesItsPin) {
  const auto rig = cases();
  board::Board& board = rig->board();
  board.debug_write(kApb2enr, debug_word(board, kApb2enr) | 1u << 4);  // IOPCEN
  board.debug_write(kGpioC + 0x04, 0x4424'4444);                       // CRH: PC13 push-pull output
  PinTrace pins;
  board.add_pin_listener(&pins);
  store(*rig, alias(kGpioC + 0x0C + 1, 5), 1, 4);
  board.remove_pin_listener(&pins);
  EXPECT_EQ(debug_word(board, kGpioC + 0x0C), 1u << 13);
  ASSERT_FALSE(pins.of('C', 13).empty());
  EXPECT_TRUE(pins.of('C', 13).back().second);
  EXPECT_EQ(load(*rig, alias(kGpioC + 0x0C + 1, 5), 4), 1u);
}

// TIM2_SR's flags are rc_w0: clearing CC1IF through its alias writes back
// what UIF reads, 1, which keeps it. Every size of store does the same.
TEST(BitBand, TimerStatusFlagClearedAloneBecauseOthersAreWrittenAsRead) {
  for (const std::uint32_t size : {4u, 2u, 1u}) {
    SCOPED_TRACE(size);
    const auto rig = cases();
    board::Board& board = rig->board();
    board.debug_write(kApb1enr, debug_word(board, kApb1enr) | 1u);  // TIM2EN
    board.debug_write(kTim2 + 0x14, 0x3);                           // EGR: UG, CC1G
    ASSERT_EQ(debug_word(board, kTim2 + 0x10) & 0x3u, 0x3u);
    store(*rig, alias(kTim2 + 0x10, 1), 0, size);
    EXPECT_EQ(debug_word(board, kTim2 + 0x10) & 0x3u, 0x1u);
  }
}

// EXTI_PR is rc_w1: the read-modify-write of a bit-band store writes back the
// 1 of every other pending line, and clears them all, as it does on the chip.
TEST(BitBand, ExtiPendingStoreClearsEveryPendingLine) {
  const auto rig = cases();
  board::Board& board = rig->board();
  board.debug_write(kExti + 0x00, 0x6);  // IMR: lines 1 and 2
  board.debug_write(kExti + 0x10, 0x6);  // SWIER: both pend
  ASSERT_EQ(debug_word(board, kExti + 0x14), 0x6u);
  EXPECT_EQ(load(*rig, alias(kExti + 0x14, 2), 4), 1u);
  store(*rig, alias(kExti + 0x14, 1), 1, 4);
  EXPECT_EQ(debug_word(board, kExti + 0x14), 0u);
}

// Code in RAM changed through the alias runs as changed: `movs r0, #0` made
// `movs r0, #1`, the code translated before dropped as for any store.
TEST(BitBand, StoreToRamDropsTheCodeTranslatedFromIt) {
  const auto rig = cases();
  const std::uint32_t code = rig->place({0x00, 0x20, 0x70, 0x47});  // movs r0, #0; bx lr
  board::Board& board = rig->board();
  ASSERT_EQ(board.call(code | 1u, {}, board.now() + board::millis(1)), board::StopReason::Returned);
  EXPECT_EQ(board.returned_value(), 0u);
  store(*rig, alias(code, 0), 1, 4);
  ASSERT_EQ(board.call(code | 1u, {}, board.now() + board::millis(1)), board::StopReason::Returned);
  EXPECT_EQ(board.returned_value(), 1u);
}

// A debugger reads an alias word as its bit, and writes it as the core does.
TEST(BitBand, DebuggerReadsAndWritesTheAlias) {
  const auto rig = cases();
  board::Board& board = rig->board();
  EXPECT_EQ(board.debug_read(alias(kRcc, 0), 8), (std::vector<std::uint8_t>{1, 0, 0, 0, 1, 0, 0, 0}));
  const std::uint32_t word = rig->place({0, 0, 0, 0});
  ASSERT_TRUE(board.debug_write(alias(word + 2, 6), {1, 0, 0, 0}));
  EXPECT_EQ(board.read_word(word), 1u << 22);
  EXPECT_EQ(debug_word(board, alias(word + 2, 6)), 1u);
}

// The alias of SRAM the chip does not have answers with a bus error, precise
// for a load, with its address.
TEST(BitBand, AliasPastTheChipsRamIsABusError) {
  const auto rig = cases();
  board::Board& board = rig->board();
  const std::uint32_t past_ram = alias(board::Board::kRamBase + board::Board::kRamSize, 0);
  const auto entry = board.image().symbol("alias_load");
  ASSERT_TRUE(entry);
  EXPECT_EQ(board.call(entry->address, {past_ram, 4}, board.now() + board::millis(1)), board::StopReason::Fault);
  ASSERT_EQ(board.faults().size(), 1u);
  EXPECT_NE(board.faults().back().what.find("PRECISERR"), std::string::npos) << board.faults().back().what;
  char bfar[32];
  std::snprintf(bfar, sizeof bfar, "BFAR 0x%08X", past_ram);
  EXPECT_NE(board.faults().back().what.find(bfar), std::string::npos) << board.faults().back().what;
}

// From reset to 72 MHz as the vendor's library does it: HSI, LSI and the PLL
// on through their aliases, their ready bits waited for through theirs; then
// 10 ms on TIM2's update flag through its alias.
TEST(BitBand, ClockSetUpThroughTheAliasesReaches72MHz) {
  TestRig rig(std::string(VISTREL_FIRMWARE_DIR) + "/BitBand_clock.elf");
  EXPECT_TRUE(rig.board().faults().empty());
  EXPECT_EQ(rig.board().rcc().hclk_hz(), 72'000'000u);
  const std::uint32_t results = rig.board().image().symbol("results")->address;
  EXPECT_EQ(rig.board().read_word(results) & 0x0303'0003u, 0x0303'0003u);  // PLLRDY PLLON HSERDY HSEON HSIRDY HSION
  EXPECT_EQ(rig.board().read_word(results + 4) & 0x3u, 0x3u);              // LSIRDY LSION
  EXPECT_EQ(rig.board().read_word(results + 12) & 1u, 0u);                 // SR[0]: UIF cleared after its wait
  EXPECT_GE(rig.board().now(), board::millis(10));
}

}  // namespace
}  // namespace vistrel::test
