// Runs of the images that drive the chip's I2C and SPI peripherals
// (tests/firmware/i2c*_main.c, spi*_main.c), with the parts --part would
// attach: what they kept in `record`, the pins of one port, the lines the
// controller parts reported, the waveform, and the same run in exact mode.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "rig/rig.h"
#include "support/test_rig.h"

namespace vistrel::test {

struct BusOutcome : board::PinListener, rig::SerialSink {
  explicit BusOutcome(char port) : port(port) {}

  char port;  // the port whose pins are kept
  rig::RunEnd end = rig::RunEnd::Fault;
  std::vector<board::PinEvent> pins;
  std::vector<std::uint32_t> record;
  std::string fault;
  std::vector<std::string> reports;  // "I2C1: 0x30: write 01 ack", one a transaction
  std::vector<board::Picoseconds> report_times;
  std::string vcd;  // every pin as --vcd writes it

  void pin_changed(const board::PinEvent& event) override;
  void serial_byte(int source, std::uint8_t byte, board::Picoseconds time) override;
  // The changes of pin n of the port, in time order.
  std::vector<board::PinEvent> of(int pin) const;
  // Every change on the port: time, pin and level.
  std::vector<std::tuple<board::Picoseconds, int, bool>> changes() const;
  // The first `count` words of the record.
  std::vector<std::uint32_t> first(std::size_t count) const;

 private:
  std::string open_;  // a report's line not yet ended
};

// Runs `name` for up to a second (half a second quiet ends it), the parts'
// files loaded before and saved after.
BusOutcome run_bus_image(const std::string& name, bool exact, const std::vector<std::string>& parts, char port);

// The same run in exact mode: the same end, record, pins, reports and waveform.
void expect_same_in_exact_mode(const std::string& name, const std::vector<std::string>& parts, const BusOutcome& fast);

// A --part text and what its refusal must say.
struct RefusedPart {
  const char* text;
  const char* said;
};
// Each text is refused by the parts' parser, naming what is allowed.
void expect_refused_parts(const std::vector<RefusedPart>& cases);

}  // namespace vistrel::test
