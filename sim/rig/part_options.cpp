#include "part_options.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace vistrel::rig {

void PartOptions::fail(const std::string& what) const {
  throw std::invalid_argument(request_.named + ": " + what);
}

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
  char* end = nullptr;
  const unsigned long parsed = std::strtoul(value->c_str(), &end, 0);
  if (value->empty() || *end != '\0' || value->front() == '-' || parsed < low || parsed > high) {
    // the range in the base the value was written in
    const bool hex = value->rfind("0x", 0) == 0 || value->rfind("0X", 0) == 0;
    char range[64];
    std::snprintf(range, sizeof range, hex ? "0x%02X to 0x%02X" : "%u to %u", static_cast<unsigned>(low),
                  static_cast<unsigned>(high));
    fail(name + "=" + *value + " is not a number from " + range);
  }
  return static_cast<std::uint32_t>(parsed);
}

std::optional<double> PartOptions::real(const std::string& name, double low, double high) {
  const auto value = take(name);
  if (!value) return std::nullopt;
  char* end = nullptr;
  const double parsed = std::strtod(value->c_str(), &end);
  if (value->empty() || *end != '\0' || !std::isfinite(parsed) || parsed < low || parsed > high) {
    char range[64];
    std::snprintf(range, sizeof range, "%g to %g", low, high);
    fail(name + "=" + *value + " is not a number from " + range);
  }
  return parsed;
}

std::optional<bool> PartOptions::flag(const std::string& name) {
  const auto value = take(name);
  if (!value) return std::nullopt;
  if (*value == "yes" || *value == "1" || *value == "true") return true;
  if (*value == "no" || *value == "0" || *value == "false") return false;
  fail(name + "=" + *value + " is neither yes nor no");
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
