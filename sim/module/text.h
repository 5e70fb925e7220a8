// What the bytes of a text payload are to the module: printable ASCII, line
// controls, two-byte GB2312 characters (in the 12-dot and 16-dot fonts), or no
// character at all.
#pragma once

#include <cstdint>
#include <vector>

namespace vistrel::module {

struct Character {
  enum class Kind { Ascii, Wide, CarriageReturn, LineFeed, Invalid };
  Kind kind;
  std::uint8_t first;   // the byte, or the first byte of a pair
  std::uint8_t second;  // Wide only
  char32_t unicode;     // Ascii and Wide
};

// Splits a payload (without its terminator) into characters. `wide` admits
// GB2312 pairs; a byte that starts no valid pair is Invalid on its own.
std::vector<Character> split_text(const std::vector<std::uint8_t>& payload, bool wide);

}  // namespace vistrel::module
