#include "afio.h"

namespace vistrel::board {

namespace {

constexpr Register kRegisters[] = {
    {Afio::EVCR, "EVCR", 0, 0xFF},  // EVCR[7]: EVOE, EVCR[6:4]: PORT, EVCR[3:0]: PIN
    // MAPR[26:24]: SWJ_CFG (write-only), MAPR[20:16]: the ADC trigger remaps and TIM5CH4_IREMAP,
    // MAPR[15:0]: the remap fields of kFields
    {Afio::MAPR, "MAPR", 0, 0x001F'FFFF},
    {Afio::EXTICR1, "EXTICR1", 0, 0xFFFF},  // EXTICRn[15:0]: EXTIx[3:0] of its four lines, the port A-G as 0-6
    {Afio::EXTICR1 + 4, "EXTICR2", 0, 0xFFFF},
    {Afio::EXTICR1 + 8, "EXTICR3", 0, 0xFFFF},
    {Afio::EXTICR4, "EXTICR4", 0, 0xFFFF},
    {Afio::MAPR2, "MAPR2", 0},  // no remap of its own on the medium-density line
};

// MAPR: the remap fields of the medium-density line, and SWJ_CFG
struct Field {
  std::uint32_t shift, width;
};
constexpr Field kFields[] = {
    {0, 1},   // Spi1: SPI1_REMAP
    {1, 1},   // I2c1: I2C1_REMAP
    {2, 1},   // Usart1: USART1_REMAP
    {3, 1},   // Usart2: USART2_REMAP
    {4, 2},   // Usart3: USART3_REMAP[1:0]
    {6, 2},   // Tim1: TIM1_REMAP[1:0]
    {8, 2},   // Tim2: TIM2_REMAP[1:0]
    {10, 2},  // Tim3: TIM3_REMAP[1:0]
    {12, 1},  // Tim4: TIM4_REMAP
    {13, 2},  // Can: CAN_REMAP[1:0]
    {15, 1},  // Pd01: PD01_REMAP
};
constexpr std::uint32_t SWJ_CFG_SHIFT = 24, SWJ_CFG = 0x7u << SWJ_CFG_SHIFT;

// SWJ_CFG: 000 full SWJ, 001 without NJTRST, 010 serial wire only, 100 none.
// The JTAG pins: PA13 JTMS/SWDIO, PA14 JTCK/SWCLK, PA15 JTDI, PB3 JTDO, PB4 NJTRST.
constexpr std::uint16_t kSerialWirePins = (1u << 13) | (1u << 14);

// The channels' pins of each timer remap, CH1 to CH4. TIM1's full remap
// puts them on port E, which the package lacks; its partial one moves only
// ETR, BKIN and the complementary outputs.
constexpr Pin kNoPin = {'-', 0};
constexpr Pin kTim1Pins[4][4] = {
    {{'A', 8}, {'A', 9}, {'A', 10}, {'A', 11}},
    {{'A', 8}, {'A', 9}, {'A', 10}, {'A', 11}},
    {kNoPin, kNoPin, kNoPin, kNoPin},
    {kNoPin, kNoPin, kNoPin, kNoPin},
};
constexpr Pin kTim2Pins[4][4] = {
    {{'A', 0}, {'A', 1}, {'A', 2}, {'A', 3}},
    {{'A', 15}, {'B', 3}, {'A', 2}, {'A', 3}},
    {{'A', 0}, {'A', 1}, {'B', 10}, {'B', 11}},
    {{'A', 15}, {'B', 3}, {'B', 10}, {'B', 11}},
};
// TIM3_REMAP 01 is not used; the chip leaves the pins as they are at 00.
constexpr Pin kTim3Pins[4][4] = {
    {{'A', 6}, {'A', 7}, {'B', 0}, {'B', 1}},
    {{'A', 6}, {'A', 7}, {'B', 0}, {'B', 1}},
    {{'B', 4}, {'B', 5}, {'B', 0}, {'B', 1}},
    {{'C', 6}, {'C', 7}, {'C', 8}, {'C', 9}},
};
constexpr Pin kTim4Pins[2][4] = {
    {{'B', 6}, {'B', 7}, {'B', 8}, {'B', 9}},
    {{'D', 12}, {'D', 13}, {'D', 14}, {'D', 15}},
};

}  // namespace

std::optional<Pin> timer_pin(const Afio& afio, int timer, int channel) {
  const auto c = static_cast<std::size_t>(channel - 1);
  Pin pin = kNoPin;
  switch (timer) {
    case 1:
      pin = kTim1Pins[afio.remap(Remap::Tim1)][c];
      break;
    case 2:
      pin = kTim2Pins[afio.remap(Remap::Tim2)][c];
      break;
    case 3:
      pin = kTim3Pins[afio.remap(Remap::Tim3)][c];
      break;
    default:
      pin = kTim4Pins[afio.remap(Remap::Tim4)][c];
      break;
  }
  if (pin == kNoPin) return std::nullopt;
  return pin;
}

Afio::Afio(IgnoredWrite on_ignored_write, Changed on_change)
    : on_ignored_write_(std::move(on_ignored_write)), on_change_(std::move(on_change)), registers_(kRegisters) {}

std::uint32_t Afio::remap(Remap field) const {
  const Field f = kFields[static_cast<int>(field)];
  return (registers_[MAPR] >> f.shift) & ((1u << f.width) - 1);
}

std::uint16_t Afio::debug_pins(char letter) const {
  std::uint16_t a = 0, b = 0;
  switch (swj_cfg_) {
    case 0:
      a = kSerialWirePins | (1u << 15), b = (1u << 3) | (1u << 4);
      break;
    case 1:
      a = kSerialWirePins | (1u << 15), b = 1u << 3;
      break;
    case 2:
      a = kSerialWirePins;
      break;
    default:
      break;
  }
  return letter == 'A' ? a : letter == 'B' ? b : 0;
}

RegisterRead Afio::read(std::uint32_t offset) { return registers_.read(offset); }

bool Afio::write(std::uint32_t offset, std::uint32_t value) {
  if (!registers_.holds(offset)) return false;
  registers_.write(offset, value);
  switch (offset) {
    case EVCR:
      return true;
    case MAPR: {
      const std::uint32_t swj = (value & SWJ_CFG) >> SWJ_CFG_SHIFT;
      if (swj <= 2 || swj == 4) {
        swj_cfg_ = swj;
      } else {
        on_ignored_write_(MAPR, value, "SWJ_CFG takes 000, 001, 010 or 100 only");
      }
      break;
    }
    case MAPR2:
      if (value != 0) on_ignored_write_(MAPR2, value, "MAPR2 has no remap on the medium-density line");
      return true;
    default:  // EXTICR1-4
      break;
  }
  on_change_();
  return true;
}

void Afio::reset() {
  registers_.reset();
  swj_cfg_ = 0;
  on_change_();
}

}  // namespace vistrel::board
