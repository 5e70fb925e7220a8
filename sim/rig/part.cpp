#include "part.h"

#include <cmath>
#include <functional>
#include <stdexcept>

#include "board/pin_name.h"
#include "memory_file.h"
#include "number/number_text.h"
#include "part_options.h"
#include "parts/eeprom_24cxx.h"
#include "parts/i2c_controller.h"
#include "parts/lm75.h"
#include "parts/spi_controller.h"
#include "parts/spi_flash.h"
#include "parts/spi_loopback.h"
#include "rig.h"

namespace vistrel::rig {

namespace {

constexpr std::uint32_t kLm75First = 0x48, kLm75Last = 0x4F;
constexpr std::uint32_t kEepromFirst = 0x50, kEepromLast = 0x57;

constexpr EepromSize kEeproms[] = {
    {"24c01", 128, 8, 1},   {"24c02", 256, 8, 1},   {"24c04", 512, 16, 1},  {"24c08", 1024, 16, 1},
    {"24c16", 2048, 16, 1}, {"24c32", 4096, 32, 2}, {"24c64", 8192, 32, 2},
};

class Lm75Part : public Part {
 public:
  explicit Lm75Part(PartOptions& options)
      : sensor_(static_cast<std::uint8_t>(options.number("address", kLm75First, kLm75Last).value_or(kLm75First)),
                options.real("celsius", -55, 125).value_or(25)) {}
  I2cTarget* i2c_target() override { return &sensor_; }
  std::string control() const override { return "celsius"; }
  std::pair<double, double> control_range() const override { return {-55, 125}; }
  void set_control(double celsius, board::Picoseconds from) override { sensor_.set_celsius(celsius, from); }

 private:
  Lm75 sensor_;
};

class EepromPart : public Part {
 public:
  EepromPart(const EepromSize& size, PartOptions& options)
      : size_(size), file_(options.text("file").value_or("")), create_(options.flag("create").value_or(false)) {
    const auto address = options.number("address", kEepromFirst, kEepromLast).value_or(kEepromFirst);
    const std::size_t blocks = Eeprom24cxx::blocks(size);
    if (address % blocks != 0 || address + blocks - 1 > kEepromLast)
      options.fail("address=" + std::to_string(address) + ": a " + size.kind + " takes " + std::to_string(blocks) +
                   " addresses from a multiple of " + std::to_string(blocks) + " within 0x50-0x57");
    if (create_ && file_.empty()) options.fail("create needs file");
    eeprom_ = std::make_unique<Eeprom24cxx>(size, static_cast<std::uint8_t>(address),
                                            std::vector<std::uint8_t>(size.bytes, 0xFF));
  }
  I2cTarget* i2c_target() override { return eeprom_.get(); }
  void load() override {
    if (file_.empty()) return;
    eeprom_ = std::make_unique<Eeprom24cxx>(size_, address(), load_memory(file_, size_.bytes, create_));
  }
  void save() override {
    if (!file_.empty()) save_memory(file_, eeprom_->memory());
  }
  const std::vector<std::uint8_t>* memory() const override { return &eeprom_->memory(); }

 private:
  std::uint8_t address() const {
    for (std::uint8_t a = kEepromFirst; a <= kEepromLast; ++a)
      if (eeprom_->answers(a)) return a;
    return kEepromFirst;
  }

  const EepromSize size_;
  const std::string file_;
  const bool create_;
  std::unique_ptr<Eeprom24cxx> eeprom_;
};

class LoopbackPart : public Part {
 public:
  SpiTarget* spi_target() override { return &loopback_; }

 private:
  SpiLoopback loopback_;
};

// "PA4": the chip-select pin, a GPIO output the firmware drives (or, for a
// controller, the chip's input it drives itself).
board::Pin chip_select_pin(PartOptions& options, const std::string& otherwise = "") {
  const std::string text = options.text("cs").value_or(otherwise);
  try {
    return board::parse_pin(text);
  } catch (const std::invalid_argument&) {
    options.fail("cs=" + text + ": expected the chip-select pin, a pin of the 48-pin package such as PA4");
  }
}

// "2MiB", "512KiB" or a byte count: a power of two from 64 KiB to 16 MiB.
std::size_t flash_size(PartOptions& options) {
  const std::string text = options.text("size").value_or("2MiB");
  const std::optional<double> size = parse_with_unit(text, {{"MiB", 1u << 20}, {"KiB", 1u << 10}, {"", 1}});
  const auto bytes = size && *size >= (1u << 16) && *size <= (1u << 24) ? static_cast<std::size_t>(*size) : 0;
  if (bytes == 0 || static_cast<double>(bytes) != *size || (bytes & (bytes - 1)))
    options.fail("size=" + text + ": expected a power of two from 64KiB to 16MiB, e.g. 2MiB");
  return bytes;
}

class SpiFlashPart : public Part {
 public:
  explicit SpiFlashPart(PartOptions& options)
      : cs_(chip_select_pin(options)),
        size_(flash_size(options)),
        file_(options.text("file").value_or("")),
        create_(options.flag("create").value_or(false)),
        flash_(std::make_unique<SpiFlash>(cs_, std::vector<std::uint8_t>(size_, 0xFF))) {
    if (create_ && file_.empty()) options.fail("create needs file");
  }
  SpiTarget* spi_target() override { return flash_.get(); }
  void load() override {
    if (!file_.empty()) flash_ = std::make_unique<SpiFlash>(cs_, load_memory(file_, size_, create_));
  }
  void save() override {
    if (!file_.empty()) save_memory(file_, flash_->memory());
  }

 private:
  const board::Pin cs_;
  const std::size_t size_;
  const std::string file_;
  const bool create_;
  std::unique_ptr<SpiFlash> flash_;
};

// a day, as --until allows
constexpr board::Picoseconds kLongestTime = board::Picoseconds{86'400'000} * board::kPicosPerMilli;

// A controller's at, every and count: when its transactions come.
template <typename Plan>
void take_schedule(PartOptions& options, Plan& plan) {
  plan.at = options.time("at", 0, kLongestTime).value_or(0);
  plan.every = options.time("every", board::kPicosPerMicro, kLongestTime);
  plan.count = options.number("count", 1, 1'000'000);
  if (plan.count && *plan.count > 1 && !plan.every) options.fail("count needs every");
}

class I2cControllerPart : public Part {
 public:
  explicit I2cControllerPart(PartOptions& options) : controller_(plan(options)) {}
  void connect(Rig& rig, int bus, link::PinRecorder*) override { rig.i2c(bus).attach(controller_); }

 private:
  static I2cControllerPlan plan(PartOptions& options) {
    I2cControllerPlan plan;
    const auto address = options.number("address", 0, 0x7F);
    if (!address) options.fail("address is needed: the 7-bit address it sends, 0x00 to 0x7F");
    plan.address = static_cast<std::uint8_t>(*address);
    plan.write = options.bytes("write", 255).value_or(std::vector<std::uint8_t>{});
    plan.read = options.number("read", 0, 255).value_or(0);
    take_schedule(options, plan);
    const double rate = options.rate("rate", 1e3, 1e6).value_or(100e3);
    plan.bit = static_cast<board::Picoseconds>(std::llround(1e12 / rate));
    if (plan.address == 0 && plan.read != 0) options.fail("read needs an address other than the general call's 0x00");
    return plan;
  }

  ScriptedI2cController controller_;
};

class SpiControllerPart : public Part {
 public:
  explicit SpiControllerPart(PartOptions& options) : controller_(plan(options)) {}
  // SCK, MOSI and MISO where AFIO maps them at reset
  void connect(Rig& rig, int bus, link::PinRecorder* recorder) override {
    const auto pins = rig.board().spi_pins(bus);
    rig.spi(bus).attach(controller_);
    controller_.drive(rig.board(), pins[0], pins[1], {pins[0].port, pins[0].number + 1}, recorder);
  }

 private:
  static SpiControllerPlan plan(PartOptions& options) {
    SpiControllerPlan plan;
    const bool spi2 = options.request().bus_number == 2;
    plan.chip_select = chip_select_pin(options, spi2 ? "PB12" : "PA4");
    const auto send = options.bytes("send", 256);
    if (!send) options.fail("send is needed: the bytes to clock out, in hexadecimal");
    plan.send = *send;
    take_schedule(options, plan);
    const double rate = options.rate("rate", 1e3, 18e6).value_or(1e6);
    plan.bit = 2 * static_cast<board::Picoseconds>(std::llround(0.5e12 / rate));
    plan.mode = options.number("mode", 0, 3).value_or(0);
    plan.lsb_first = options.choice("first", {"msb", "lsb"}).value_or("msb") == "lsb";
    plan.frame_bits = std::stoi(options.choice("bits", {"8", "16"}).value_or("8"));
    if (plan.frame_bits == 16 && plan.send.size() % 2 != 0)
      options.fail("send=: 16-bit frames take an even number of bytes, not " + std::to_string(plan.send.size()));
    if (plan.every && *plan.every < ScriptedSpiController::length(plan))
      options.fail("every is shorter than one transfer, " + std::to_string(ScriptedSpiController::length(plan) / 1000) +
                   " ns at this rate");
    return plan;
  }

  ScriptedSpiController controller_;
};

struct Kind {
  std::string name;
  BusKind bus;
  std::function<std::unique_ptr<Part>(PartOptions&)> make;
};

const std::vector<Kind>& kinds() {
  static const std::vector<Kind> all = [] {
    std::vector<Kind> list{{"lm75", BusKind::I2c, [](PartOptions& o) { return std::make_unique<Lm75Part>(o); }}};
    for (const EepromSize& size : kEeproms)
      list.push_back(
          {size.kind, BusKind::I2c, [&size](PartOptions& o) { return std::make_unique<EepromPart>(size, o); }});
    list.push_back({"loopback", BusKind::Spi, [](PartOptions&) { return std::make_unique<LoopbackPart>(); }});
    list.push_back({"spi-flash", BusKind::Spi, [](PartOptions& o) { return std::make_unique<SpiFlashPart>(o); }});
    list.push_back(
        {"i2c-controller", BusKind::I2c, [](PartOptions& o) { return std::make_unique<I2cControllerPart>(o); }});
    list.push_back(
        {"spi-controller", BusKind::Spi, [](PartOptions& o) { return std::make_unique<SpiControllerPart>(o); }});
    return list;
  }();
  return all;
}

const Kind* find_kind(const std::string& name) {
  for (const Kind& kind : kinds())
    if (kind.name == name) return &kind;
  return nullptr;
}

// The buses a kind of part can sit on, by name.
struct BusName {
  const char* name;
  BusKind kind;
  int number;
};
constexpr BusName kBuses[] = {
    {"I2C1", BusKind::I2c, 1}, {"I2C2", BusKind::I2c, 2}, {"SPI1", BusKind::Spi, 1}, {"SPI2", BusKind::Spi, 2}};

std::string bus_names(BusKind kind) {
  std::string names;
  for (const BusName& bus : kBuses)
    if (bus.kind == kind) names += (names.empty() ? "" : " or ") + std::string(bus.name);
  return names;
}

}  // namespace

std::string a_part_kind(const std::string& kind) {
  if (kind == "led") return "an LED";
  // the kinds whose name is read letter by letter begin with a vowel's sound
  const bool vowel = kind.find_first_of("aeiou") == 0 || kind == "lm75" || kind.starts_with("spi-");
  return (vowel ? "an " : "a ") + kind;
}

std::string part_kinds() {
  std::string names;
  for (const Kind& kind : kinds()) names += (names.empty() ? "" : ", ") + kind.name;
  return names;
}

PartRequest parse_part(const std::string& text) {
  PartRequest request;
  request.named = "--part " + text;
  const auto fail = [&request](const std::string& what) { throw std::invalid_argument(request.named + ": " + what); };
  const auto at = text.find('@');
  if (at == std::string::npos) fail("expected KIND@BUS[,NAME=VALUE...]");
  request.kind = text.substr(0, at);
  const auto comma = text.find(',', at);
  request.bus = text.substr(at + 1, comma == std::string::npos ? std::string::npos : comma - at - 1);
  for (std::size_t from = comma; from != std::string::npos;) {
    const auto next = text.find(',', from + 1);
    const std::string item = text.substr(from + 1, next == std::string::npos ? std::string::npos : next - from - 1);
    const auto equals = item.find('=');
    if (equals == std::string::npos || equals == 0) fail("expected NAME=VALUE, not '" + item + "'");
    request.options.emplace_back(item.substr(0, equals), item.substr(equals + 1));
    from = next;
  }
  return checked_part(std::move(request));
}

PartRequest checked_part(PartRequest request) {
  const auto fail = [&request](const std::string& what) { throw std::invalid_argument(request.named + ": " + what); };
  const Kind* kind = find_kind(request.kind);
  if (!kind) fail("no part kind '" + request.kind + "' (known: " + part_kinds() + ")");
  const BusName* bus = nullptr;
  for (const BusName& b : kBuses)
    if (request.bus == b.name && b.kind == kind->bus) bus = &b;
  if (!bus) fail(a_part_kind(request.kind) + " goes on " + bus_names(kind->bus) + ", not '" + request.bus + "'");
  request.bus_kind = bus->kind;
  request.bus_number = bus->number;
  for (auto option = request.options.begin(); option != request.options.end(); ++option)
    for (auto earlier = request.options.begin(); earlier != option; ++earlier)
      if (earlier->first == option->first) fail(option->first + " is given twice");
  make_part(request);  // every option checked now, before any run
  return request;
}

std::unique_ptr<Part> make_part(const PartRequest& request) {
  const Kind* kind = find_kind(request.kind);
  if (!kind) throw std::invalid_argument(request.named + ": no part kind '" + request.kind + "'");
  PartOptions options(request);
  auto part = kind->make(options);
  options.finish();
  part->kind_ = request.kind;
  return part;
}

}  // namespace vistrel::rig

namespace vistrel::rig {

std::vector<std::unique_ptr<Part>> attach_parts(const std::vector<PartRequest>& requests, Rig& rig,
                                                link::PinRecorder* recorder) {
  std::vector<std::unique_ptr<Part>> parts;
  for (const PartRequest& request : requests) {
    parts.push_back(make_part(request));
    try {
      parts.back()->load();
      if (I2cTarget* target = parts.back()->i2c_target()) rig.i2c(request.bus_number).attach(*target);
      if (SpiTarget* target = parts.back()->spi_target()) rig.spi(request.bus_number).attach(*target);
      parts.back()->connect(rig, request.bus_number, recorder);
    } catch (const std::exception& error) {
      throw std::runtime_error(request.named + ": " + error.what());
    }
  }
  return parts;
}

}  // namespace vistrel::rig
