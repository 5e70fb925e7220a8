#include "timing.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <set>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "number/number_text.h"

namespace vistrel::module {

namespace {

constexpr Picoseconds kForever = std::numeric_limits<Picoseconds>::max();

constexpr std::pair<std::string_view, Picoseconds Timing::*> kKeys[] = {
    {"boot", &Timing::boot}, {"frame", &Timing::frame},           {"glyph", &Timing::glyph},
    {"dot", &Timing::dot},   {"bitmap_dot", &Timing::bitmap_dot}, {"clear", &Timing::clear},
};

[[noreturn]] void refuse(std::string_view pair, const std::string& why) {
  throw std::invalid_argument("timing: '" + std::string(pair) + "' " + why);
}

// The picoseconds of a duration such as "2.5ms": a decimal number with no
// sign, the unit right after it; a duration above 0 shorter than the
// picosecond the module keeps time in is refused, not taken as 0.
Picoseconds duration_of(std::string_view pair, std::string_view text) {
  const std::optional<double> value = parse_duration(text);
  if (!value) refuse(pair, "has no duration (a number and s, ms, us or ns)");
  const double picos = std::round(*value);
  if (picos > static_cast<double>(Timing::kLongest)) refuse(pair, "is longer than the 10 s a key may take");
  if (picos == 0 && *value != 0) refuse(pair, "is shorter than a picosecond, the finest time the module keeps");
  return static_cast<Picoseconds>(picos);
}

std::string key_names() {
  std::string names;
  for (const auto& [name, member] : kKeys) names += (names.empty() ? "" : ", ") + std::string(name);
  return names;
}

}  // namespace

Timing Timing::parse(const std::string& table) {
  Timing timing;
  if (table.empty()) return timing;
  std::set<std::string_view> given;
  const std::string_view all(table);
  for (std::size_t from = 0; from <= all.size();) {
    const std::size_t comma = std::min(all.find(',', from), all.size());
    const std::string_view pair = all.substr(from, comma - from);
    from = comma + 1;
    if (pair.empty()) throw std::invalid_argument("timing: an empty pair in '" + table + "'");
    const std::size_t equals = pair.find('=');
    if (equals == std::string_view::npos) refuse(pair, "is no key=duration pair");
    const std::string_view key = pair.substr(0, equals);
    if (key.empty()) refuse(pair, "has no key (" + key_names() + ")");
    Picoseconds Timing::*member = nullptr;
    for (const auto& [name, field] : kKeys)
      if (key == name) member = field;
    if (!member) refuse(pair, "has an unknown key (" + key_names() + ")");
    if (!given.insert(key).second) refuse(pair, "gives " + std::string(key) + " a second time");
    timing.*member = duration_of(pair, pair.substr(equals + 1));
  }
  return timing;
}

Picoseconds times(std::uint64_t count, Picoseconds each) {
  if (each != 0 && count > kForever / each) return kForever;
  return count * each;
}

Picoseconds plus(Picoseconds a, Picoseconds b) { return a > kForever - b ? kForever : a + b; }

}  // namespace vistrel::module
