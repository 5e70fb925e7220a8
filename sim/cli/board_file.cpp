#include "board_file.h"

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "file_place.h"
#include "link/link_pins.h"
#include "module/timing.h"
#include "number/number_text.h"
#include "rig/part_options.h"
#include "serial_options.h"

namespace vistrel::cli {

namespace {

using rig::PinPart;

constexpr std::pair<const char*, PinPart::Kind> kPinKinds[] = {{"button", PinPart::Kind::Button},
                                                               {"switch", PinPart::Kind::Switch},
                                                               {"led", PinPart::Kind::Led},
                                                               {"potentiometer", PinPart::Kind::Potentiometer},
                                                               {"analog", PinPart::Kind::Analog}};

std::optional<PinPart::Kind> pin_kind(const std::string& type) {
  for (const auto& [name, kind] : kPinKinds)
    if (type == name) return kind;
  return std::nullopt;
}

std::string all_types() {
  std::string names;
  for (const auto& [name, kind] : kPinKinds) names += std::string(names.empty() ? "" : ", ") + name;
  return names + ", drive, serial, display, " + rig::part_kinds();
}

bool is_bus_kind(const std::string& type) {
  std::stringstream kinds(rig::part_kinds());
  for (std::string kind; std::getline(kinds, kind, ',');)
    if (kind.substr(kind.find_first_not_of(' ')) == type) return true;
  return false;
}

// The file, for messages that name a place in it.
class Reader {
 public:
  explicit Reader(std::string path) : path_(std::move(path)) {}

  std::string at(const YAML::Node& node) const { return at(node.Mark()); }
  std::string at(const YAML::Mark& mark) const { return yaml_place(path_, mark); }
  [[noreturn]] void fail(const YAML::Node& node, const std::string& what) const {
    throw std::runtime_error(at(node) + ": " + what);
  }
  // A path the file names, taken from the file's own directory.
  std::string beside(const std::string& name) const { return cli::beside(path_, name); }

 private:
  const std::string path_;
};

const char* shape(const YAML::Node& node) {
  if (node.IsSequence()) return "a list";
  if (node.IsMap()) return "a map";
  if (node.IsNull()) return "empty";
  return "a single value";
}

// One map of the file, its keys taken one by one: each value checked as it
// is taken, and a key left over refused with the keys it takes.
class Entry {
 public:
  Entry(const Reader& reader, const YAML::Node& map, std::string what)
      : reader_(reader), map_(map), what_(std::move(what)) {
    if (!map.IsMap()) reader_.fail(map, what_ + " is " + shape(map) + ", not a map of KEY: VALUE");
    std::map<std::string, bool> seen;
    for (const auto& item : map)
      if (item.first.IsScalar() && std::exchange(seen[item.first.Scalar()], true))
        reader_.fail(item.first, what_ + ": " + item.first.Scalar() + " is given twice");
  }

  std::optional<YAML::Node> node(const std::string& key) {
    if (std::find(taken_.begin(), taken_.end(), key) == taken_.end()) taken_.push_back(key);
    for (const auto& item : map_)
      if (item.first.IsScalar() && item.first.Scalar() == key) return item.second;
    return std::nullopt;
  }
  // Where a message about `key` points: at its value, or at the whole map
  // when a default of it is what is wrong.
  YAML::Node place(const std::string& key) { return node(key).value_or(map_); }
  // A single value: 1.65, PA0, "a text".
  std::optional<std::string> text(const std::string& key) {
    const auto value = node(key);
    if (!value) return std::nullopt;
    if (!value->IsScalar()) fail(*value, key + " is " + shape(*value) + ", not a single value");
    return value->Scalar();
  }
  std::string required(const std::string& key) {
    const auto value = text(key);
    if (!value) reader_.fail(map_, what_ + " has no " + key);
    return *value;
  }
  // A single value, a list of them or a map, written as the command line
  // writes it: "a,b", "NAME=VALUE,...".
  std::optional<std::string> joined(const std::string& key, bool map_allowed) {
    const auto value = node(key);
    if (!value || value->IsScalar()) return value ? std::optional(value->Scalar()) : std::nullopt;
    if (!value->IsSequence() && !(map_allowed && value->IsMap()))
      fail(*value, key + " is " + shape(*value) + ", not a single value or a list");
    std::string text;
    for (const auto& item : *value) {
      const YAML::Node& first = value->IsMap() ? item.first : item;
      if (!first.IsScalar() || (value->IsMap() && !item.second.IsScalar()))
        fail(first, key + " holds " + shape(first) + " where a single value goes");
      text += (text.empty() ? "" : ",") + first.Scalar() + (value->IsMap() ? "=" + item.second.Scalar() : "");
    }
    return text;
  }
  // A choice of `names`, the first of them the default.
  std::size_t choice(const std::string& key, const std::vector<std::string>& names) {
    const auto value = text(key);
    if (!value) return 0;
    for (std::size_t i = 0; i < names.size(); ++i)
      if (*value == names[i]) return i;
    std::string allowed;
    for (const std::string& name : names) allowed += (allowed.empty() ? "" : " or ") + name;
    fail(place(key), key + ": '" + *value + "' is not " + allowed);
  }
  std::optional<bool> flag(const std::string& key) {
    const auto value = text(key);
    if (!value) return std::nullopt;
    const std::optional<bool> flag = rig::parse_flag(*value);
    if (!flag) fail(place(key), key + ": '" + *value + "' is neither yes nor no");
    return flag;
  }
  // What `parse` makes of the value of `key`, its message placed there.
  template <typename Parse>
  auto checked(const std::string& key, Parse parse) {
    try {
      return parse();
    } catch (const std::invalid_argument& error) {
      const std::string what = error.what();
      fail(place(key), what.starts_with(key + ":") ? what : key + ": " + what);
    }
  }
  std::optional<board::Picoseconds> duration(const std::string& key) {
    const auto value = text(key);
    if (!value) return std::nullopt;
    return checked(key, [&] { return parse_time(*value); });
  }
  // The keys not taken, in the order written; each refused unless `rest`.
  std::vector<std::pair<std::string, YAML::Node>> finish(bool rest = false) const {
    std::vector<std::pair<std::string, YAML::Node>> left;
    for (const auto& item : map_) {
      const std::string key = item.first.IsScalar() ? item.first.Scalar() : "";
      if (std::find(taken_.begin(), taken_.end(), key) != taken_.end()) continue;
      if (!rest || !item.first.IsScalar()) {
        std::string allowed;
        for (const std::string& name : taken_) allowed += (allowed.empty() ? "" : ", ") + name;
        fail(item.first, "no key '" + key + "' here (the keys: " + allowed + ")");
      }
      left.emplace_back(key, item.second);
    }
    return left;
  }
  [[noreturn]] void fail(const YAML::Node& node, const std::string& what) const {
    reader_.fail(node, what_ + ": " + what);
  }
  const YAML::Node& map() const { return map_; }

 private:
  const Reader& reader_;
  const YAML::Node map_;
  const std::string what_;  // "part select", for messages
  std::vector<std::string> taken_;
};

// The contact of a button or a switch: active low by default, with its pull
// resistor to the other level, as on most boards.
rig::ContactWiring contact_of(Entry& entry) {
  rig::ContactWiring wiring;
  wiring.active_high = entry.choice("active", {"low", "high"}) == 1;
  const std::size_t pull = entry.choice("pull", {"opposite", "up", "down", "none"});
  if (pull == 0) wiring.pull = !wiring.active_high;
  if (pull == 1 || pull == 2) wiring.pull = pull == 1;
  wiring.bounce = entry.duration("bounce").value_or(0);
  return wiring;
}

class BoardReader {
 public:
  explicit BoardReader(const std::string& path) : reader_(path) { board_.path = path; }

  BoardFile read(const YAML::Node& root) {
    if (root.IsNull()) return board_;
    Entry top(reader_, root, "the board file");
    if (const auto firmware = top.text("firmware")) board_.firmware = reader_.beside(*firmware);
    if (const auto parts = top.node("parts")) {
      if (!parts->IsSequence() && !parts->IsNull())
        top.fail(*parts, std::string("parts is ") + shape(*parts) + ", not a list of parts");
      for (const YAML::Node& part : *parts) read_part(part);
    }
    top.finish();
    return board_;
  }

 private:
  // The part's id, which its messages name it by.
  std::string id_of(const YAML::Node& node) const {
    if (!node.IsMap()) reader_.fail(node, std::string("a part is ") + shape(node) + ", not a map of KEY: VALUE");
    for (const auto& item : node)
      if (item.first.IsScalar() && item.first.Scalar() == "id") {
        if (!item.second.IsScalar() || item.second.Scalar().empty())
          reader_.fail(item.second, "a part's id is one word, such as select");
        return item.second.Scalar();
      }
    reader_.fail(node, "a part has no id");
  }

  void read_part(const YAML::Node& node) {
    const std::string id = id_of(node);
    const std::string what = "part " + id;
    Entry entry(reader_, node, what);
    entry.text("id");
    const std::string type = entry.required("type");
    if (const auto earlier = ids_.find(id); earlier != ids_.end())
      entry.fail(entry.place("id"), "the id " + id + " is used twice, first at " + earlier->second);
    ids_[id] = reader_.at(node);
    if (type == "display") return read_display(entry);
    if (type == "serial") return read_serial(entry, id);
    if (type == "drive") return read_drive(entry);
    if (is_bus_kind(type)) return read_bus_part(entry, id, type);
    const std::optional<PinPart::Kind> kind = pin_kind(type);
    if (!kind) entry.fail(entry.place("type"), "no part type '" + type + "' (types: " + all_types() + ")");
    read_pin_part(entry, id, *kind);
  }

  void read_pin_part(Entry& entry, const std::string& id, PinPart::Kind kind) {
    PinPart part;
    part.id = id;
    part.kind = kind;
    part.where = reader_.at(entry.map()) + ": part " + id;
    const std::string pin = entry.required("pin");
    part.pin = entry.checked("pin", [&] { return board::parse_pin(pin); });
    claim(entry, part.pin, part.where);
    switch (part.kind) {
      case PinPart::Kind::Button:
      case PinPart::Kind::Switch:
        part.contact = contact_of(entry);
        if (part.kind == PinPart::Kind::Switch) {
          part.on = entry.flag("on").value_or(false);
          break;
        }
        part.hold = entry.duration("hold").value_or(part.hold);
        if (const auto key = entry.text("key")) {
          if (key->size() != 1 || *key == "+" || *key == "-" || static_cast<unsigned char>((*key)[0]) <= ' ')
            entry.fail(entry.place("key"), "key: '" + *key + "' is not one printable character other than + and -");
          part.key = (*key)[0];
          if (const auto earlier = keys_.find(part.key); earlier != keys_.end())
            entry.fail(entry.place("key"), "key: '" + *key + "' is part " + earlier->second + "'s already");
          keys_[part.key] = id;
        }
        break;
      case PinPart::Kind::Led:
        part.contact.active_high = entry.choice("active", {"high", "low"}) == 0;
        part.colour = entry.text("colour").value_or("red");
        if (!known_colour(part.colour))
          entry.fail(entry.place("colour"), "colour: '" + part.colour + "' is not " + colours());
        break;
      case PinPart::Kind::Potentiometer:
      case PinPart::Kind::Analog: {
        const bool knob = part.kind == PinPart::Kind::Potentiometer;
        if (!has_adc_channel(part.pin))
          entry.fail(entry.place("pin"), "pin: " + pin + " has no ADC channel: an analog part goes on " + kAdcPins);
        const std::string volts = entry.joined("volts", false).value_or(knob ? "1.65" : "0");
        const AnalogInput input = entry.checked("volts", [&] {
          if (knob && volts.find('@') != std::string::npos)
            throw std::invalid_argument("'" + volts + "' is not one voltage: a potentiometer is turned by a scenario");
          return parse_analog_input(pin + "=" + volts);
        });
        if (knob && input.steps.front().second > 3.3)
          entry.fail(entry.place("volts"), "volts: " + volts + " is above VDDA, 3.3 V, where a potentiometer ends");
        part.volts = input.steps;
        if (knob) {
          const std::string step = entry.text("step").value_or("0.1");
          part.step = entry.checked("step", [&] {
            const std::optional<double> volts = parse_decimal(step);
            if (!volts || !(*volts > 0 && *volts <= 3.3))
              throw std::invalid_argument("'" + step + "' is not a decimal voltage above 0 and at most 3.3");
            return *volts;
          });
        }
        break;
      }
    }
    entry.finish();
    board_.pins.push_back(part);
  }

  static bool known_colour(const std::string& colour) {
    for (const char* name : {"red", "green", "yellow", "blue", "white", "orange"})
      if (colour == name) return true;
    return false;
  }
  static std::string colours() { return "red, green, yellow, blue, white or orange"; }

  // A pin takes one part; an LED only watches it, and may share it with a
  // drive that the command line puts there.
  void claim(Entry& entry, board::Pin pin, const std::string& where) {
    const std::string name = board::pin_name(pin);
    if (const auto earlier = pins_.find(name); earlier != pins_.end())
      entry.fail(entry.place("pin"), name + " is used twice: " + earlier->second + " has it already");
    pins_[name] = where;
  }

  void read_display(Entry& entry) {
    if (const auto link = entry.joined("link", true)) {
      board_.link = *link;
      const link::LinkPins pins = entry.checked("link", [&] { return link::parse_link_pins(*link); });
      for (const link::Pin pin : {pins.clock, pins.data, pins.busy}) claim_link(entry, {pin.port, pin.pin});
    }
    if (const auto bitmaps = entry.text("bitmaps")) board_.bitmaps = reader_.beside(*bitmaps);
    if (const auto timing = entry.joined("timing", true)) {
      entry.checked("timing", [&] { return module::Timing::parse(*timing); });
      board_.timing = *timing;
    }
    if (entry.node("module")) board_.no_module = entry.choice("module", {"none"}) == 0;
    entry.finish();
  }

  void claim_link(Entry& entry, board::Pin pin) {
    const std::string name = board::pin_name(pin);
    if (const auto earlier = pins_.find(name); earlier != pins_.end())
      entry.fail(entry.place("link"), name + " carries the display link, and " + earlier->second + " has it already");
    pins_[name] = reader_.at(entry.map()) + ": the display link";
  }

  void read_serial(Entry& entry, const std::string& id) {
    if (board_.terminal)
      entry.fail(entry.map(), "a second serial terminal: typed text goes to one, " + board_.terminal->id);
    const std::string port = entry.required("port");
    if (port == "USB")
      entry.fail(entry.place("port"),
                 "port: USB is not available: the emulated board's serial ends are USART1, "
                 "USART2 and USART3");
    const std::size_t usart = entry.choice("port", {"USART1", "USART2", "USART3"});
    board_.terminal = SerialTerminal{id, static_cast<int>(usart) + 1};
    entry.finish();
  }

  void read_drive(Entry& entry) {
    const std::string pin = entry.required("pin");
    const board::Pin where = entry.checked("pin", [&] { return board::parse_pin(pin); });
    claim(entry, where, reader_.at(entry.map()) + ": part " + *entry.text("id"));
    const std::string levels = entry.joined("levels", false).value_or("");
    if (levels.empty()) entry.fail(entry.map(), "a drive needs levels, e.g. [0@3700ms, 1@3750ms]");
    board_.drives.push_back(entry.checked("levels", [&] { return parse_drive(pin + "=" + levels); }));
    board_.drives.back().named = reader_.at(entry.map()) + ": part " + *entry.text("id");
    entry.finish();
  }

  void read_bus_part(Entry& entry, const std::string& id, const std::string& type) {
    rig::PartRequest request;
    request.id = id;
    request.kind = type;
    request.bus = entry.required("bus");
    request.named = reader_.at(entry.map()) + ": part " + id;
    for (const auto& [key, value] : entry.finish(true)) {
      if (!value.IsScalar()) entry.fail(value, key + " is " + shape(value) + ", not a single value");
      // a part's file, as every path the board file names, lies beside it
      request.options.emplace_back(key, key == "file" ? reader_.beside(value.Scalar()) : value.Scalar());
    }
    try {
      board_.bus_parts.push_back(rig::checked_part(request));
    } catch (const std::invalid_argument& error) {
      throw std::runtime_error(error.what());
    }
  }

  Reader reader_;
  BoardFile board_;
  std::map<std::string, std::string> ids_;   // where each id was given
  std::map<std::string, std::string> pins_;  // which part has each pin
  std::map<char, std::string> keys_;         // which button each live key presses
};

}  // namespace

BoardFile load_board_file(const std::string& path) {
  std::ifstream file(path);
  if (!file || std::filesystem::is_directory(path))
    throw std::runtime_error("--board " + path + ": cannot be read: " +
                             (std::filesystem::is_directory(path) ? "it is a directory" : "no such file"));
  std::stringstream text;
  text << file.rdbuf();
  YAML::Node root;
  try {
    root = YAML::Load(text.str());
  } catch (const YAML::ParserException& error) {
    throw std::runtime_error(Reader(path).at(error.mark) + ": not YAML: " + error.msg);
  }
  return BoardReader(path).read(root);
}

}  // namespace vistrel::cli
