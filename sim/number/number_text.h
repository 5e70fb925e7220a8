// Numbers as the options of vistrel-sim and the module's timing table take
// them: plain decimal, nothing else. A number such as 0x10, 1e, inf, " 5" or
// 010 read some other way would be a value the user did not mean.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vistrel {

// A decimal number, maybe negative, with a fraction and an exponent:
// "12", "-0.5", ".5", "1.5e3"; nullopt for anything else.
std::optional<double> parse_decimal(std::string_view text);

// A count in decimal digits, no sign, within std::uint64_t; nullopt for
// anything else.
std::optional<std::uint64_t> parse_count(std::string_view text);

}  // namespace vistrel
