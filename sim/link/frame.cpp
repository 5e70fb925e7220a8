/*
 * Writes bytes as pairs of uppercase hex digits, high half first, with a space between bytes and
 * none at the ends; no bytes add nothing.
 */
#include "frame.h"

namespace vistrel::link {

void append_hex_bytes(std::string& text, const std::vector<std::uint8_t>& bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) text += ' ';
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0xF];
  }
}

std::string hex_bytes(const std::vector<std::uint8_t>& bytes) {
  std::string text;
  append_hex_bytes(text, bytes);
  return text;
}

}  // namespace vistrel::link
