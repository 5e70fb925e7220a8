#include "number_text.h"

#include <charconv>
#include <cmath>

namespace vistrel {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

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

}  // namespace vistrel
