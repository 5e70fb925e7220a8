#include "scenario_file.h"

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string_view>

#include "board/serial_source.h"
#include "cli/file_place.h"
#include "cli/pin_drive.h"
#include "cli/text_watch.h"
#include "number/number_text.h"
#include "rig/part.h"

namespace vistrel::scenario {

namespace fs = std::filesystem;

std::string describe(const Place& place) { return cli::file_place(place.file, place.line, place.column); }

const char* step_name(StepKind kind) {
  switch (kind) {
    case StepKind::Delay:
      return "delay";
    case StepKind::WaitSerial:
      return "wait-serial";
    case StepKind::WaitText:
      return "wait-text";
    case StepKind::WaitScreen:
      return "wait-screen";
    case StepKind::WaitPin:
      return "wait-pin";
    case StepKind::SetControl:
      return "set-control";
    case StepKind::Press:
      return "press";
    case StepKind::WriteSerial:
      return "write-serial";
    case StepKind::SetAdc:
      return "set-adc";
    case StepKind::ExpectPin:
      return "expect-pin";
    case StepKind::ExpectSerial:
      return "expect-serial";
    case StepKind::ExpectText:
      return "expect-text";
    case StepKind::ExpectScreen:
      return "expect-screen";
    case StepKind::TakeScreenshot:
      return "take-screenshot";
    case StepKind::Log:
      return "log";
  }
  return "?";
}

namespace {

constexpr StepKind kKinds[] = {
    StepKind::Delay,        StepKind::WaitSerial, StepKind::WaitText,     StepKind::WaitScreen,     StepKind::WaitPin,
    StepKind::SetControl,   StepKind::Press,      StepKind::WriteSerial,  StepKind::SetAdc,         StepKind::ExpectPin,
    StepKind::ExpectSerial, StepKind::ExpectText, StepKind::ExpectScreen, StepKind::TakeScreenshot, StepKind::Log};

// The keys a scenario's top level may have; only `steps` is needed.
constexpr std::string_view kTopKeys[] = {"name", "version", "author", "steps"};

std::string joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) text += (text.empty() ? "" : ", ") + word;
  return text;
}

// Reads one file's steps, each error at the node it is about.
class Reader {
 public:
  Reader(const std::string& path, const std::vector<rig::PartFacts>* parts, const std::string& parts_note)
      : path_(path), parts_(parts), parts_note_(parts_note) {}

  [[noreturn]] void fail(const YAML::Node& node, const std::string& what) const { fail(node.Mark(), what); }
  [[noreturn]] void fail(const YAML::Mark& mark, const std::string& what) const {
    throw ScenarioError(cli::yaml_place(path_, mark) + ": " + what);
  }

  Place place(const YAML::Mark& mark) const { return {path_, mark.line + 1, mark.column + 1}; }

  std::string text(const YAML::Node& node, const std::string& what) const {
    if (!node.IsScalar()) fail(node, what + " is a text, not " + shape(node));
    return node.Scalar();
  }

  board::Picoseconds duration(const YAML::Node& node, const std::string& what) const {
    const std::string given = text(node, what);
    try {
      return cli::parse_time(given);
    } catch (const std::invalid_argument& error) {
      fail(node, "bad duration for " + what + ": " + error.what());
    }
  }

  double number(const YAML::Node& node, const std::string& what) const {
    const std::optional<double> value = parse_decimal(text(node, what));
    if (!value) fail(node, what + " '" + node.Scalar() + "' is not a decimal number");
    return *value;
  }

  int level(const YAML::Node& node) const {
    const std::string given = text(node, "value");
    if (given != "0" && given != "1") fail(node, "value '" + given + "' is no level: 0 or 1");
    return given == "1";
  }

  board::Pin pin(const YAML::Node& node) const {
    try {
      return board::parse_pin(text(node, "pin"));
    } catch (const std::invalid_argument& error) {
      fail(node, error.what());
    }
  }

  std::string part(const YAML::Node& node) const {
    std::string id = text(node, "part-id");
    if (parts_ && !facts(id)) {
      std::vector<std::string> ids;
      for (const rig::PartFacts& part : *parts_) ids.push_back(part.id);
      fail(node, "unknown part id '" + id + "'; the board's parts: " + (ids.empty() ? "none" : joined(ids)) +
                     (parts_note_.empty() ? "" : "; " + parts_note_));
    }
    return id;
  }

  // What the board says of part `id`; none when no board is known or it has no such part.
  const rig::PartFacts* facts(const std::string& id) const {
    if (!parts_) return nullptr;
    const auto found =
        std::find_if(parts_->begin(), parts_->end(), [&id](const rig::PartFacts& part) { return part.id == id; });
    return found == parts_->end() ? nullptr : &*found;
  }

  // A serial source: USART1 to USART3, and ITM0 where `itm` (looked at, not written to).
  int source(const YAML::Node& node, bool itm) const {
    const std::string given = text(node, "port");
    for (int n = itm ? 0 : 1; n <= 3; ++n)
      if (given == board::serial_source_name(n)) return n;
    fail(node, "port '" + given + "' is none of USART1, USART2, USART3" + (itm ? ", ITM0" : ""));
  }

  std::string picture(const YAML::Node& node, const std::string& what, bool read) const {
    const std::string given = text(node, what);
    const fs::path resolved = cli::beside(path_, given);
    std::error_code error;
    if (read && !fs::is_regular_file(resolved, error))
      fail(node, "missing file: " + what + " " + resolved.string() + " is no file");
    if (!read && !resolved.parent_path().empty() && !fs::is_directory(resolved.parent_path(), error))
      fail(node, what + " " + resolved.string() + ": no directory " + resolved.parent_path().string());
    return resolved.string();
  }

  // The map's values by key, each key one of `allowed`; a scalar is taken as
  // the value of `scalar_key` when there is one.
  std::map<std::string, YAML::Node> fields(const YAML::Node& node, const std::string& step,
                                           const std::vector<std::string>& allowed,
                                           const std::string& scalar_key = {}) const {
    std::map<std::string, YAML::Node> values;
    if (node.IsScalar() && !scalar_key.empty()) {
      values[scalar_key] = node;
      return values;
    }
    if (!node.IsMap())
      fail(node, step + " takes " + (scalar_key.empty() ? "" : "a text or ") + "a map of " + joined(allowed) +
                     ", not " + shape(node));
    for (const auto& entry : node) {
      const std::string key = text(entry.first, "a key");
      if (std::find(allowed.begin(), allowed.end(), key) == allowed.end())
        fail(entry.first, "unknown key '" + key + "' of " + step + "; it takes " + joined(allowed));
      values[key] = entry.second;
    }
    return values;
  }

  const YAML::Node& needed(const std::map<std::string, YAML::Node>& values, const YAML::Node& node,
                           const std::string& step, const std::string& key) const {
    const auto found = values.find(key);
    if (found == values.end()) fail(node, step + " needs " + key);
    return found->second;
  }

  static std::string shape(const YAML::Node& node) {
    if (node.IsMap()) return "a map";
    if (node.IsSequence()) return "a list";
    if (node.IsNull()) return "nothing";
    return "'" + node.Scalar() + "'";
  }

  Step step(const YAML::Node& entry) const {
    if (!entry.IsMap() || entry.size() != 1)
      fail(entry, "a step is one key, its name, with its value, such as 'delay: 500ms'; not " + shape(entry));
    const auto pair = *entry.begin();
    const std::string name = text(pair.first, "a step's name");
    const auto kind =
        std::find_if(std::begin(kKinds), std::end(kKinds), [&name](StepKind k) { return name == step_name(k); });
    if (kind == std::end(kKinds)) {
      std::vector<std::string> names;
      for (const StepKind k : kKinds) names.push_back(step_name(k));
      fail(pair.first, "unknown step '" + name + "'; the steps: " + joined(names));
    }
    Step step;
    step.kind = *kind;
    step.place = place(pair.first.Mark());
    YAML::Emitter shown;
    shown << YAML::Flow << pair.second;
    step.shown = name + ": " + shown.c_str();
    read_value(step, name, pair.second);
    return step;
  }

  void read_value(Step& step, const std::string& name, const YAML::Node& node) const {
    switch (step.kind) {
      case StepKind::Delay:
        step.time = duration(node, name);
        return;
      case StepKind::Log:
        step.text = text(node, name);
        return;
      case StepKind::WaitSerial:
      case StepKind::ExpectSerial:
      case StepKind::WaitText:
      case StepKind::ExpectText: {
        const bool serial = step.kind == StepKind::WaitSerial || step.kind == StepKind::ExpectSerial;
        const bool wait = step.kind == StepKind::WaitSerial || step.kind == StepKind::WaitText;
        std::vector<std::string> keys = {"text"};
        if (serial) keys.push_back("port");
        if (wait) keys.push_back("timeout");
        const auto values = fields(node, name, keys, "text");
        step.text = text(needed(values, node, name, "text"), "text");
        try {
          cli::unicode_text(step.text, name.c_str());
        } catch (const std::runtime_error& error) {
          fail(node, error.what());
        }
        if (values.contains("port")) step.source = source(values.at("port"), true);
        step.time = values.contains("timeout") ? duration(values.at("timeout"), "timeout") : kDefaultTimeout;
        return;
      }
      case StepKind::WaitScreen:
      case StepKind::ExpectScreen: {
        const bool wait = step.kind == StepKind::WaitScreen;
        const auto values = fields(
            node, name,
            wait ? std::vector<std::string>{"compare-with", "timeout"} : std::vector<std::string>{"compare-with"},
            wait ? "compare-with" : "");
        step.path = picture(needed(values, node, name, "compare-with"), "compare-with", true);
        step.time = values.contains("timeout") ? duration(values.at("timeout"), "timeout") : kDefaultTimeout;
        return;
      }
      case StepKind::TakeScreenshot:
        step.path = picture(needed(fields(node, name, {"save-to"}), node, name, "save-to"), "save-to", false);
        return;
      case StepKind::WaitPin:
      case StepKind::ExpectPin: {
        const bool wait = step.kind == StepKind::WaitPin;
        const auto values = fields(node, name,
                                   wait ? std::vector<std::string>{"part-id", "pin", "value", "timeout"}
                                        : std::vector<std::string>{"part-id", "pin", "value"});
        if (values.contains("part-id") == values.contains("pin")) fail(node, name + " takes either a part-id or a pin");
        if (values.contains("part-id")) step.part = part(values.at("part-id"));
        if (values.contains("pin")) step.pin = pin(values.at("pin"));
        step.value = level(needed(values, node, name, "value"));
        step.time = values.contains("timeout") ? duration(values.at("timeout"), "timeout") : kDefaultTimeout;
        return;
      }
      case StepKind::SetControl: {
        const auto values = fields(node, name, {"part-id", "control", "value"});
        step.part = part(needed(values, node, name, "part-id"));
        step.text = text(needed(values, node, name, "control"), "control");
        step.value = number(needed(values, node, name, "value"), "value");
        if (const rig::PartFacts* known = facts(step.part))
          if (const auto refused = rig::refused_control(*known, step.text, step.value))
            fail(values.at(step.text == known->control ? "value" : "control"), *refused);
        return;
      }
      case StepKind::Press: {
        const auto values = fields(node, name, {"part-id"}, "part-id");
        const YAML::Node& id = needed(values, node, name, "part-id");
        step.part = part(id);
        if (const rig::PartFacts* known = facts(step.part); known && known->kind != "button")
          fail(id, "part " + step.part + " is " + rig::a_part_kind(known->kind) + ", not a button to press");
        return;
      }
      case StepKind::SetAdc: {
        const auto values = fields(node, name, {"pin", "volts"});
        step.pin = pin(needed(values, node, name, "pin"));
        if (!cli::has_adc_channel(*step.pin))
          fail(values.at("pin"),
               board::pin_name(*step.pin) + " has no ADC channel: set-adc takes an analog pin, " + cli::kAdcPins);
        step.value = number(needed(values, node, name, "volts"), "volts");
        if (step.value < 0 || step.value > 3.3) fail(values.at("volts"), "volts outside 0 to VDDA, 3.3 V");
        return;
      }
      case StepKind::WriteSerial: {
        const auto values = fields(node, name, {"text", "bytes", "port"}, "text");
        if (values.contains("text") == values.contains("bytes")) fail(node, name + " takes either a text or bytes");
        if (values.contains("text")) {
          const std::string given = text(values.at("text"), "text");
          step.bytes.assign(given.begin(), given.end());
        } else {
          step.bytes = bytes(values.at("bytes"));
        }
        step.source = values.contains("port") ? source(values.at("port"), false) : 1;
        return;
      }
    }
  }

  // [0x41, 13, 10]: each a byte in decimal or 0x hexadecimal.
  std::vector<std::uint8_t> bytes(const YAML::Node& node) const {
    if (!node.IsSequence()) fail(node, "bytes is a list of bytes such as [0x41, 13], not " + shape(node));
    std::vector<std::uint8_t> values;
    for (const YAML::Node& item : node) {
      const std::string given = text(item, "a byte");
      const std::optional<std::uint64_t> value = parse_count_or_hex(given);
      if (!value || *value > 255) fail(item, "'" + given + "' is no byte: 0 to 255, or 0x00 to 0xFF");
      values.push_back(static_cast<std::uint8_t>(*value));
    }
    return values;
  }

  Scenario scenario(const YAML::Node& top) const {
    if (!top.IsMap()) fail(top, "a scenario is a map with a list of steps under 'steps:'");
    for (const auto& entry : top) {
      const std::string key = text(entry.first, "a key");
      if (std::find(std::begin(kTopKeys), std::end(kTopKeys), key) == std::end(kTopKeys))
        fail(entry.first, "unknown key '" + key + "'; a scenario has name, version, author and steps");
    }
    const YAML::Node steps = top["steps"];
    if (!steps) fail(top, "no 'steps:' list");
    if (!steps.IsSequence()) fail(steps, "steps is a list of steps, not " + shape(steps));
    Scenario scenario;
    scenario.path = path_;
    scenario.name = top["name"] ? text(top["name"], "name") : fs::path(path_).stem().string();
    for (const YAML::Node& entry : steps) scenario.steps.push_back(step(entry));
    return scenario;
  }

 private:
  const std::string path_;
  const std::vector<rig::PartFacts>* parts_;
  const std::string parts_note_;
};

}  // namespace

Scenario load_scenario(const std::string& path, const std::vector<rig::PartFacts>* parts,
                       const std::string& parts_note) {
  std::error_code error;
  if (!fs::is_regular_file(path, error)) throw ScenarioError(path + ": missing file: no scenario file there");
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  if (!in) throw ScenarioError(path + ": cannot be read");
  const Reader reader(path, parts, parts_note);
  try {
    return reader.scenario(YAML::Load(content.str()));
  } catch (const YAML::Exception& yaml) {
    reader.fail(yaml.mark, yaml.msg);
  }
}

}  // namespace vistrel::scenario
