// Numbers as vistrel-sim's options, board files, scenarios and logs write
// them: decimal, hexadecimal only where 0x says so or the form is all hex
// (bytes, CAN IDs), units right after the number. A number such as 1e, inf,
// " 5", +5 or 010 read some other way would be a value the user did not mean.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

namespace vistrel {

// A decimal number, maybe negative, with a fraction and an exponent:
// "12", "-0.5", ".5", "1.5e3"; nullopt for anything else.
std::optional<double> parse_decimal(std::string_view text);

// A count in decimal digits, no sign, within std::uint64_t; nullopt for
// anything else.
std::optional<std::uint64_t> parse_count(std::string_view text);

// A count in hexadecimal digits, either case, no sign and no 0x, within
// std::uint64_t; nullopt for anything else.
std::optional<std::uint64_t> parse_hex_count(std::string_view text);

// A count in decimal digits, or in hexadecimal after 0x or 0X ("0x48");
// nullopt for anything else, such as 010 read as octal would be.
std::optional<std::uint64_t> parse_count_or_hex(std::string_view text);

// A unit after a number, and what one of it is in the caller's base unit.
struct NumberUnit {
  std::string_view name;
  double scale;
};

// A decimal number with no sign and one of `units` right after it, times the
// unit's scale: "2.5ms" with {"ms", 1e9} is 2.5e9; nullopt for anything else.
// The first unit the text ends in is the one taken, so a unit that ends
// another ("s" of "ms") goes after it; a unit "" takes a bare number.
std::optional<double> parse_with_unit(std::string_view text, std::initializer_list<NumberUnit> units);

// The picoseconds of a duration such as "500ms", "20us", "1.5s" or "100ns",
// as parse_with_unit takes it; with `bare_scale`, a number with no unit is in
// units of that many picoseconds.
std::optional<double> parse_duration(std::string_view text, std::optional<double> bare_scale = std::nullopt);

// Bytes as hexadecimal digits, two a byte, either case: "0102aB"; "" is no
// bytes; nullopt for an odd count of digits or anything else.
std::optional<std::vector<std::uint8_t>> parse_hex_bytes(std::string_view text);

}  // namespace vistrel
