// The far end of an I2C peripheral's SCL and SDA: the parts attached to the
// bus, each answering to its own addresses. The bus passes on the byte-level
// protocol: a START with an address, bytes written and read, a STOP. A
// controller attached makes transactions the chip answers in slave mode;
// what it says of each goes to the report sinks as a line of text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/chip/peripherals/i2c.h"
#include "serial_port.h"

namespace vistrel::rig {

using board::Picoseconds;

// A part on an I2C bus, as its data sheet describes it at the byte level.
class I2cTarget {
 public:
  virtual ~I2cTarget() = default;
  // Whether the part answers to the 7-bit `address` at all.
  virtual bool answers(std::uint8_t address) const = 0;
  // A START (or repeated START) and `address`, which the part answers to;
  // true when it acknowledges, and is addressed until the next START or STOP.
  virtual bool select(std::uint8_t address, bool read, board::Picoseconds now) = 0;
  // A byte written to the part while it is addressed; true: acknowledged.
  virtual bool write(std::uint8_t byte, board::Picoseconds now) = 0;
  // The byte the part sends while addressed for a read.
  virtual std::uint8_t read(board::Picoseconds now) = 0;
  // A STOP condition, whether the part was addressed or not.
  virtual void stop(board::Picoseconds now) = 0;
};

// A transaction in emulated time, as a controller plans it.
struct PlannedI2cTransfer {
  Picoseconds start = 0;
  Picoseconds bit = 0;          // its SCL period
  board::I2cTransfer transfer;  // its start and bit_cycles are the bus's to set
};

// A master elsewhere on the bus, addressing the chip.
class I2cController {
 public:
  virtual ~I2cController() = default;
  // Its next transaction, the same until done().
  virtual std::optional<PlannedI2cTransfer> next() = 0;
  // The transaction ended at `now`: the line it reports.
  virtual std::string done(const board::I2cTransferResult& result, Picoseconds now) = 0;
};

class I2cBus : public board::I2cWire {
 public:
  I2cBus(int number, board::Board& board) : number_(number), board_(board) {}

  int number() const { return number_; }
  // Throws std::invalid_argument when an address the part answers to is taken.
  void attach(I2cTarget& target);
  // Controllers take turns: the one whose transaction comes first goes first.
  void attach(I2cController& controller);
  void add_report_sink(SerialSink& sink) { report_sinks_.push_back(&sink); }

  bool address(std::uint8_t address_byte, std::uint64_t cycle) override;
  bool write(std::uint8_t byte, std::uint64_t cycle) override;
  std::uint8_t read(std::uint64_t cycle) override;
  void stop(std::uint64_t cycle) override;
  std::optional<board::I2cTransfer> next_transfer() override;
  void transfer_done(const board::I2cTransferResult& result, std::uint64_t cycle) override;

 private:
  const int number_;
  board::Board& board_;
  std::vector<I2cTarget*> targets_;
  I2cTarget* selected_ = nullptr;
  bool reading_ = false;
  std::vector<I2cController*> controllers_;
  I2cController* current_ = nullptr;  // the one whose transaction the chip was last given
  std::vector<SerialSink*> report_sinks_;
};

}  // namespace vistrel::rig
