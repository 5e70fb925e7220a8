#include "part_options.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "number/number_text.h"

namespace vistrel::rig {

void PartOptions::fail(const std::string& what) const { throw std::invalid_argument(request_.named + ": " + what); }

std::optional<std::string> PartOptions::take(const std::string& name) {
  taken_.push_back(name);
  for (const auto& [key, value] : request_.options)
    if (key == name) return value;
  return std::nullopt;
}

std::optional<std::string> PartOptions::text(const std::string& name) {
  auto value = take(name);
  if (value && value->empty()) fail(name + " needs a value");
  return value;
}

std::optional<std::uint32_t> PartOptions::number(const std::string& name, std::uint32_t low, std::uint32_t high) {
  const auto value = take(name);
  if (!value) return std::nullopt;
  const std::optional<std::uint64_t> parsed = parse_count_or_hex(*value);
  if (!parsed || *parsed < low || *parsed > high) {
    // the range in the base the value was written in
    const bool hex = value->rfind("0x", 0) == 0 || value->rfind("0X", 0) == 0;
    char range[64];
    std::snprintf(range, sizeof range, hex ? "0x%02X to 0x%02X" : "%u to %u", static_cast<unsigned>(low),
                  static_cast<unsigned>(high));
    fail(name + "=" + *value + " is not a number from " + range);
  }
  return static_cast<std::uint32_t>(*parsed);
}

std::optional<double> PartOptions::real(const std::string& name, double low, double high) {
  const auto value = take(name);
  if (!value) return std::nullopt;
  const std::optional<double> parsed = parse_decimal(*value);
  if (!parsed || *parsed < low || *parsed > high) {
    char range[64];
    std::snprintf(range, sizeof range, "%g to %g", low, high);
    fail(name + "=" + *value + " is not a number from " + range);
  }
  return *parsed;
}

std::optional<bool> parse_flag(const std::string& text) {
  for (const char* yes : {"yes", "true", "on", "1"})
    if (text == yes) return true;
  for (const char* no : {"no", "false", "off", "0"})
    if (text == no) return false;
  return std::nullopt;
}

std::optional<bool> PartOptions::flag(const std::string& name) {
  const auto value = take(name);
  if (!value) return std::nullopt;
  const std::optional<bool> flag = parse_flag(*value);
  if (!flag) fail(name + "=" + *value + " is neither yes nor no");
  return flag;
}

std::optional<std::string> PartOptions::choice(const std::string& name, const std::vector<std::string>& allowed) {
  auto value = take(name);
  if (!value || std::find(allowed.begin(), allowed.end(), *value) != allowed.end()) return value;
  std::string names;
  for (const std::string& a : allowed) names += (names.empty() ? "" : ", ") + a;
  fail(name + "=" + *value + " is not one of " + names);
}

std::optional<board::Picoseconds> PartOptions::time(const std::string& name, board::Picoseconds low,
                                                    board::Picoseconds high) {
  const auto value = take(name);
  if (!value) return std::nullopt;
  const auto picos = parse_duration(*value);
  if (!picos || *picos < static_cast<double>(low) || *picos > static_cast<double>(high)) {
    char range[96];
    std::snprintf(range, sizeof range, "%gus to %gs", static_cast<double>(low) / 1e6, static_cast<double>(high) / 1e12);
    fail(name + "=" + *value + " is not a time such as 5ms or 250us from " + range);
  }
  return static_cast<board::Picoseconds>(std::llround(*picos));
}

std::optional<double> PartOptions::rate(const std::string& name, double low, double high) {
  const auto value = take(name);
  if (!value) return std::nullopt;
  const auto hertz = parse_with_unit(*value, {{"MHz", 1e6}, {"kHz", 1e3}, {"Hz", 1}, {"", 1}});
  if (!hertz || *hertz < low || *hertz > high) {
    char range[64];
    std::snprintf(range, sizeof range, "%gkHz to %gkHz", low / 1e3, high / 1e3);
    fail(name + "=" + *value + " is not a rate such as 100kHz or 1MHz from " + range);
  }
  return hertz;
}

std::optional<std::vector<std::uint8_t>> PartOptions::bytes(const std::string& name, std::size_t most) {
  const auto value = take(name);
  if (!value) return std::nullopt;
  auto bytes = parse_hex_bytes(*value);
  if (!bytes || bytes->empty() || bytes->size() > most)
    fail(name + "=" + *value + " is not 1 to " + std::to_string(most) + " bytes in hexadecimal, two digits a byte");
  return bytes;
}

void PartOptions::finish() const {
  for (const auto& [key, value] : request_.options) {
    if (std::find(taken_.begin(), taken_.end(), key) != taken_.end()) continue;
    std::string allowed;
    for (const std::string& name : taken_) allowed += (allowed.empty() ? "" : ", ") + name;
    fail("no option " + key + " for " + request_.kind + " (it takes " + allowed + ")");
  }
}

}  // namespace vistrel::rig
