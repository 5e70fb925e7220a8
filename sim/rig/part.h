// A part outside the chip on one of its buses, as `--part KIND@BUS,NAME=VALUE,...`
// attaches it: the registry makes each kind from its options, and the part
// offers the side of it its bus talks to.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "i2c_bus.h"
#include "spi_bus.h"

namespace vistrel::link {
class PinRecorder;
}

namespace vistrel::rig {

class Rig;

enum class BusKind { I2c, Spi };

struct PartRequest {
  std::string id;    // a board file's name for it; empty from --part
  std::string kind;  // "lm75"
  std::string bus;   // "I2C2"
  BusKind bus_kind = BusKind::I2c;
  int bus_number = 1;
  std::vector<std::pair<std::string, std::string>> options;  // in the order given
  std::string named;  // how messages name it: "--part lm75@I2C2,..." or a board file's place and id
};

class Part {
 public:
  virtual ~Part() = default;
  // The part's side of an I2C bus; none for a part on another bus.
  virtual I2cTarget* i2c_target() { return nullptr; }
  // The part's side of an SPI bus; none for a part on another bus.
  virtual SpiTarget* spi_target() { return nullptr; }
  // Before the run: reads what the part keeps in a file. Throws
  // std::runtime_error naming the file and what is wrong.
  virtual void load() {}
  // After the run: writes it back, whole.
  virtual void save() {}
  // A part that acts on its own, a controller, joins bus `bus` of `rig`;
  // the levels it drives on pins go to `recorder` too when there is one.
  // Throws std::invalid_argument when the bus cannot take it.
  virtual void connect(Rig&, int /*bus*/, link::PinRecorder* /*recorder*/) {}
  // The one control a scenario or the live view sets, such as an lm75's
  // "celsius"; empty for a part that has none.
  virtual std::string control() const { return {}; }
  // The values the control takes, from least to most.
  virtual std::pair<double, double> control_range() const { return {0, 0}; }
  // Sets that control from `from` on, `value` within control_range().
  virtual void set_control(double, board::Picoseconds) {}
  // The memory the live page shows as the firmware writes it, an EEPROM's;
  // none for a part without, or with too much to show (a flash of megabytes).
  virtual const std::vector<std::uint8_t>* memory() const { return nullptr; }
  // The kind it was made as, "lm75", for messages.
  const std::string& kind() const { return kind_; }

 private:
  friend std::unique_ptr<Part> make_part(const PartRequest& request);
  std::string kind_;
};

// "an lm75", "a button", "an LED": a kind of part as a message names it.
std::string a_part_kind(const std::string& kind);

// Parses "lm75@I2C2,address=0x48,celsius=25.5" and checks the kind, the bus
// and every option; throws std::invalid_argument naming what is wrong and
// what is allowed.
PartRequest parse_part(const std::string& text);
// The same checks for a request whose kind, bus, options and name are filled
// in, from --part's text or from a board file: its bus found and every option
// taken by a part made from it.
PartRequest checked_part(PartRequest request);
// Makes the part; throws std::invalid_argument for an option it refuses.
std::unique_ptr<Part> make_part(const PartRequest& request);
// The parts on their buses, their files read first; throws
// std::runtime_error naming the part that cannot be attached and why.
std::vector<std::unique_ptr<Part>> attach_parts(const std::vector<PartRequest>& requests, Rig& rig,
                                                link::PinRecorder* recorder = nullptr);
// The kinds the registry knows, "lm75, 24c02, ...", for the option's help.
std::string part_kinds();

}  // namespace vistrel::rig
