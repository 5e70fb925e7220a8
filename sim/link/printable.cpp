/*
 * Turns raw bytes into text fit for a message.
 */
#include "printable.h"

#include <cstdio>

namespace vistrel::link {

std::string printable(std::string_view text, std::size_t limit) {
  std::string shown;
  // The limit counts input bytes, so escapes can make the result longer than it.
  for (std::size_t i = 0; i < text.size() && i < limit; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7F) {
      shown += static_cast<char>(c);
    } else {
      char hex[5];
      // Four characters and the NUL fill hex exactly, as in \x0A.
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      shown += hex;
    }
  }
  if (text.size() > limit) shown += "...";
  return shown;
}

std::string quote(std::string_view token) { return "'" + printable(token) + "'"; }

}  // namespace vistrel::link
