#include "number_text.h"

#include <charconv>
#include <cmath>

namespace vistrel {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The value of a hexadecimal digit, or -1.
int hex_digit(char c) {
  if (is_digit(c)) return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The end of the run of digits from `at`.
std::size_t digits_from(std::string_view text, std::size_t at) {
  while (at < text.size() && is_digit(text[at])) ++at;
  return at;
}

}  // namespace

std::optional<double> parse_decimal(std::string_view text) {
  const std::size_t at = !text.empty() && text[0] == '-' ? 1 : 0;
  const std::size_t whole = digits_from(text, at);
  std::size_t end = whole, fraction = 0;
  if (end < text.size() && text[end] == '.') {
    end = digits_from(text, whole + 1);
    fraction = end - whole - 1;
  }
  if (whole == at && fraction == 0) return std::nullopt;  // a digit on one side of the point at least
  if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
    std::size_t exponent = end + 1;
    if (exponent < text.size() && (text[exponent] == '-' || text[exponent] == '+')) ++exponent;
    end = digits_from(text, exponent);
    if (end == exponent) return std::nullopt;
  }
  if (end != text.size()) return std::nullopt;
  double value = 0;
  const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || stop != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<std::uint64_t> parse_count(std::string_view text) {
  if (text.empty() || digits_from(text, 0) != text.size()) return std::nullopt;
  std::uint64_t value = 0;
  const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || stop != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<std::uint64_t> parse_hex_count(std::string_view text) {
  if (text.empty() || text.size() > 16) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    const int digit = hex_digit(c);
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<std::uint64_t>(digit);
  }
  return value;
}

std::optional<std::uint64_t> parse_count_or_hex(std::string_view text) {
  if (text.starts_with("0x") || text.starts_with("0X")) return parse_hex_count(text.substr(2));
  return parse_count(text);
}

std::optional<double> parse_with_unit(std::string_view text, std::initializer_list<NumberUnit> units) {
  for (const auto& [name, scale] : units) {
    if (text.size() <= name.size() || !text.ends_with(name)) continue;
    const std::string_view number = text.substr(0, text.size() - name.size());
    if (number.front() == '-') return std::nullopt;
    const std::optional<double> value = parse_decimal(number);
    if (!value) return std::nullopt;
    return *value * scale;
  }
  return std::nullopt;
}

std::optional<double> parse_duration(std::string_view text, std::optional<double> bare_scale) {
  if (bare_scale) return parse_with_unit(text, {{"ns", 1e3}, {"us", 1e6}, {"ms", 1e9}, {"s", 1e12}, {"", *bare_scale}});
  return parse_with_unit(text, {{"ns", 1e3}, {"us", 1e6}, {"ms", 1e9}, {"s", 1e12}});
}

std::optional<std::vector<std::uint8_t>> parse_hex_bytes(std::string_view text) {
  if (text.size() % 2 != 0) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int high = hex_digit(text[i]), low = hex_digit(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
  }
  return bytes;
}

}  // namespace vistrel
