// The far end of an SPI peripheral's MOSI and MISO: the parts attached to
// the bus, each selected by its own chip-select pin (a GPIO output the
// firmware drives) or always there. Frames pass byte by byte, first bit
// first; where no part drives MISO it reads 1s. A controller attached clocks
// transfers the chip takes in slave mode; what it says of each goes to the
// report sinks as a line of text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/chip/peripherals/spi.h"
#include "serial_port.h"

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

// A transfer in emulated time, as a controller plans it.
struct PlannedSpiTransfer {
  board::Picoseconds select = 0;
  board::Picoseconds bit = 0;  // the SCK period
  board::Pin chip_select{'A', 4};
  board::SpiTransfer transfer;  // its select, bit_cycles and on_nss are the bus's to set
};

// A master elsewhere on the bus, clocking the chip as its slave.
class SpiController {
 public:
  virtual ~SpiController() = default;
  // Its next transfer, the same until done().
  virtual std::optional<PlannedSpiTransfer> next() = 0;
  // The transfer ended at `now` with `miso` back: the line it reports.
  virtual std::string done(const std::vector<bool>& miso, board::Picoseconds now) = 0;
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
  // Throws std::invalid_argument when the bus has one already: SCK and MOSI
  // are one controller's to drive.
  void attach(SpiController& controller);
  void add_report_sink(SerialSink& sink) { report_sinks_.push_back(&sink); }

  std::uint16_t exchange(std::uint16_t mosi, int bits, std::uint64_t cycle) override;
  void pin_changed(const board::PinEvent& event) override;
  std::optional<board::SpiTransfer> next_transfer() override;
  void transfer_done(const std::vector<bool>& miso, std::uint64_t cycle) override;

 private:
  const int number_;
  board::Board& board_;
  std::vector<SpiTarget*> targets_;
  SpiController* controller_ = nullptr;
  std::vector<SerialSink*> report_sinks_;
};

}  // namespace vistrel::rig
