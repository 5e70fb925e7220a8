#include "serial_console.h"

#include <cstdio>
#include <cstring>

namespace vistrel::cli {

void SerialConsole::serial_byte(int usart, std::uint8_t byte, board::Picoseconds time) {
  Line& line = lines_.at(static_cast<std::size_t>(usart));
  char shown[8] = {static_cast<char>(byte), 0};
  if (byte == '\r' || byte == '\n') {
    shown[0] = 0;
  } else if (byte < 0x20 || byte == 0x7F) {
    std::snprintf(shown, sizeof shown, "\\x%02X", byte);
  }
  // a line that has grown to the longest goes out, and the text goes on in the next
  if (line.open && line.text.size() + std::strlen(shown) > kLongestLine) end(usart);
  if (!line.open) line = {"", time, true};
  if (byte == '\n') {
    end(usart);
    return;
  }
  line.text += shown;
}

void SerialConsole::end(int usart) {
  Line& line = lines_[static_cast<std::size_t>(usart)];
  sink_(usart, line.start, line.text);
  line.open = false;
}

void SerialConsole::finish() {
  for (std::size_t source = 0; source < lines_.size(); ++source)
    if (lines_[source].open) end(static_cast<int>(source));
}

}  // namespace vistrel::cli
