#include "text.h"

#include "gb2312.h"

namespace vistrel::module {

namespace {

// The code point of a two-byte character, or 0 when the pair is none.
char32_t decode(std::uint8_t first, std::uint8_t second) {
  return kGb2312CodePoints[(first - 0xA1) * kGb2312Cells + (second - 0xA1)];
}

bool gb_byte(std::uint8_t b) { return b >= 0xA1 && b <= 0xFE; }

}  // namespace

std::vector<Character> split_text(const std::vector<std::uint8_t>& payload, bool wide) {
  std::vector<Character> characters;
  for (std::size_t i = 0; i < payload.size(); ++i) {
    const std::uint8_t b = payload[i];
    if (b >= 0x20 && b <= 0x7E) {
      characters.push_back({Character::Kind::Ascii, b, 0, b});
    } else if (b == '\r') {
      characters.push_back({Character::Kind::CarriageReturn, b, 0, 0});
    } else if (b == '\n') {
      characters.push_back({Character::Kind::LineFeed, b, 0, 0});
    } else if (wide && gb_byte(b) && i + 1 < payload.size() && gb_byte(payload[i + 1])) {
      const char32_t unicode = decode(b, payload[i + 1]);
      if (unicode == 0) {
        characters.push_back({Character::Kind::Invalid, b, 0, 0});
        continue;
      }
      characters.push_back({Character::Kind::Wide, b, payload[i + 1], unicode});
      ++i;
    } else {
      characters.push_back({Character::Kind::Invalid, b, 0, 0});
    }
  }
  return characters;
}

}  // namespace vistrel::module
