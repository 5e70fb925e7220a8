// The far end of an I2C peripheral's SCL and SDA: the parts attached to the
// bus, each answering to its own addresses. The bus passes on the byte-level
// protocol: a START with an address, bytes written and read, a STOP.
#pragma once

#include <cstdint>
#include <vector>

#include "board/board.h"
#include "board/peripherals/i2c.h"

namespace vistrel::rig {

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

class I2cBus : public board::I2cWire {
 public:
  I2cBus(int number, const board::Board& board) : number_(number), board_(board) {}

  int number() const { return number_; }
  // Throws std::invalid_argument when an address the part answers to is taken.
  void attach(I2cTarget& target);

  bool address(std::uint8_t address_byte, std::uint64_t cycle) override;
  bool write(std::uint8_t byte, std::uint64_t cycle) override;
  std::uint8_t read(std::uint64_t cycle) override;
  void stop(std::uint64_t cycle) override;

 private:
  const int number_;
  const board::Board& board_;
  std::vector<I2cTarget*> targets_;
  I2cTarget* selected_ = nullptr;
  bool reading_ = false;
};

}  // namespace vistrel::rig
