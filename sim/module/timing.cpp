#include "timing.h"

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace vistrel::module {

namespace {

Picoseconds parse_duration(const std::string& text) {
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  const std::string unit = end ? std::string(end) : "";
  double scale = 0;
  if (unit == "s")
    scale = 1e12;
  else if (unit == "ms")
    scale = 1e9;
  else if (unit == "us")
    scale = 1e6;
  else if (unit == "ns")
    scale = 1e3;
  if (end == text.c_str() || scale == 0 || !(value >= 0) || !std::isfinite(value))
    throw std::invalid_argument("timing: '" + text + "' is no duration (a number and s, ms, us or ns)");
  return static_cast<Picoseconds>(std::llround(value * scale));
}

}  // namespace

Timing Timing::parse(const std::string& table) {
  Timing timing;
  std::stringstream pairs(table);
  for (std::string pair; std::getline(pairs, pair, ',');) {
    const auto equals = pair.find('=');
    if (equals == std::string::npos) throw std::invalid_argument("timing: '" + pair + "' is no key=duration pair");
    const std::string key = pair.substr(0, equals);
    const Picoseconds value = parse_duration(pair.substr(equals + 1));
    if (key == "boot")
      timing.boot = value;
    else if (key == "frame")
      timing.frame = value;
    else if (key == "glyph")
      timing.glyph = value;
    else if (key == "dot")
      timing.dot = value;
    else if (key == "bitmap_dot")
      timing.bitmap_dot = value;
    else if (key == "clear")
      timing.clear = value;
    else
      throw std::invalid_argument("timing: unknown key '" + key + "' (boot, frame, glyph, dot, bitmap_dot, clear)");
  }
  return timing;
}

}  // namespace vistrel::module
