#include "text.h"

#include <iconv.h>

#include <cerrno>
#include <stdexcept>

namespace vistrel::module {

namespace {

// GB2312 (EUC-CN) to UTF-32 through the C library's converter.
class Gb2312 {
 public:
  Gb2312() : cd_(iconv_open("UTF-32LE", "GB2312")) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv: no GB2312 converter");
  }
  ~Gb2312() { iconv_close(cd_); }

  // The code point of a two-byte character, or 0 when the pair is none.
  char32_t decode(std::uint8_t first, std::uint8_t second) {
    char in[2] = {static_cast<char>(first), static_cast<char>(second)};
    unsigned char out[8] = {};
    char* in_ptr = in;
    char* out_ptr = reinterpret_cast<char*>(out);
    std::size_t in_left = 2, out_left = sizeof out;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd_, &in_ptr, &in_left, &out_ptr, &out_left) == static_cast<std::size_t>(-1) || in_left != 0 ||
        out_left != sizeof out - 4)
      return 0;
    return static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24);
  }

 private:
  iconv_t cd_;
};

bool gb_byte(std::uint8_t b) { return b >= 0xA1 && b <= 0xFE; }

}  // namespace

std::vector<Character> split_text(const std::vector<std::uint8_t>& payload, bool wide) {
  static thread_local Gb2312 gb2312;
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
      const char32_t unicode = gb2312.decode(b, payload[i + 1]);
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
