// The far end of an SPI peripheral's MOSI and MISO: the parts attached to
// the bus, each selected by its own chip-select pin (a GPIO output the
// firmware drives) or always there. Frames pass byte by byte, first bit
// first; where no part drives MISO it reads 1s.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "board/board.h"
#include "board/peripherals/spi.h"

namespace vistrel::rig {

// A part on an SPI bus, as its data sheet describes it at the byte level.
class SpiTarget {
 public:
  virtual ~SpiTarget() = default;
  // The pin its chip select is wired to; none for a part always listening.
  virtual std::optional<board::Pin> chip_select() const { return std::nullopt; }
  // The chip-select pin's level changed: low selects the part.
  virtual void select(bool low, board::Picoseconds now) = 0;
  // A byte on MOSI; what the part puts on MISO meanwhile, 0xFF for nothing.
  virtual std::uint8_t exchange(std::uint8_t mosi, board::Picoseconds now) = 0;
};

class SpiBus : public board::SpiWire, public board::PinListener {
 public:
  SpiBus(int number, board::Board& board);
  ~SpiBus() override;
  SpiBus(const SpiBus&) = delete;
  SpiBus& operator=(const SpiBus&) = delete;

  int number() const { return number_; }
  // Throws std::invalid_argument when its chip-select pin is the bus's SCK or MOSI.
  void attach(SpiTarget& target);

  std::uint16_t exchange(std::uint16_t mosi, int bits, std::uint64_t cycle) override;
  void pin_changed(const board::PinEvent& event) override;

 private:
  const int number_;
  board::Board& board_;
  std::vector<SpiTarget*> targets_;
};

}  // namespace vistrel::rig
