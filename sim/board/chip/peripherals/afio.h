// Alternate-function I/O: the event output (EVCR), the remaps that move a
// peripheral's pins and the serial-wire/JTAG configuration (MAPR), which
// port each EXTI line takes its input from (EXTICR1-4), and MAPR2, whose
// remaps the medium-density line does not have.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "board/peripheral.h"
#include "board/register_table.h"

namespace vistrel::board {

// A remap field of MAPR: its value 0 leaves the peripheral on its default pins.
enum class Remap { Spi1, I2c1, Usart1, Usart2, Usart3, Tim1, Tim2, Tim3, Tim4, Can, Pd01 };

// A pin of the chip: port letter and number, "PB10" as the data sheet names it.
struct Pin {
  char port;
  int number;
  friend bool operator==(const Pin&, const Pin&) = default;
};

class Afio;

// The pin of channel `channel` (1-4) of timer `timer` (1-4), as MAPR's remap
// places it; none where it would lie on a port the chip's package lacks.
std::optional<Pin> timer_pin(const Afio& afio, int timer, int channel);

class Afio : public Peripheral {
 public:
  static constexpr std::uint32_t EVCR = 0x00;
  static constexpr std::uint32_t MAPR = 0x04;
  static constexpr std::uint32_t EXTICR1 = 0x08;  // EXTICR1-4: four lines each
  static constexpr std::uint32_t EXTICR4 = 0x14;
  static constexpr std::uint32_t MAPR2 = 0x1C;

  // Told of each write, or part of one, the chip ignores, and why.
  using IgnoredWrite = std::function<void(std::uint32_t offset, std::uint32_t value, const std::string& why)>;
  // Told after MAPR or EXTICR changed: what sits on the pins may have moved.
  using Changed = std::function<void()>;

  Afio(IgnoredWrite on_ignored_write, Changed on_change);

  std::string name() const override { return "AFIO"; }
  RegisterRead read(std::uint32_t offset) override;
  bool write(std::uint32_t offset, std::uint32_t value) override;
  void reset() override;

  // The value of a MAPR remap field.
  std::uint32_t remap(Remap field) const;
  // The port (0 for A, 1 for B, ...) whose pin `line` EXTI line `line` (0-15) follows.
  int exti_port(int line) const {
    const std::uint32_t exticr = registers_[EXTICR1 + 4 * static_cast<std::uint32_t>(line / 4)];
    return static_cast<int>((exticr >> (4 * (line % 4))) & 0xF);
  }
  // The pins of port `letter` the debug port keeps while SWJ_CFG leaves it
  // on, and the levels its pulls give them: JTMS/SWDIO and JTDI up,
  // JTCK/SWCLK down, NJTRST up, JTDO floating.
  std::uint16_t debug_pins(char letter) const;
  static constexpr std::uint16_t debug_pulls(char letter) {
    return letter == 'A' ? (1u << 13) | (1u << 15) : letter == 'B' ? 1u << 4 : 0;
  }

 private:
  const IgnoredWrite on_ignored_write_;
  const Changed on_change_;

  RegisterFile<MAPR2 / 4 + 1> registers_;  // MAPR without SWJ_CFG, which reads 0
  std::uint32_t swj_cfg_ = 0;              // MAPR[26:24], write-only
};

}  // namespace vistrel::board
