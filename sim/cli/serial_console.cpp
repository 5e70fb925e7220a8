#include "serial_console.h"

#include <cstdio>

namespace vistrel::cli {

void SerialConsole::serial_byte(int usart, std::uint8_t byte, board::Picoseconds time) {
  Line& line = lines_.at(static_cast<std::size_t>(usart - 1));
  if (!line.open) {
    line = {"", time, true};
  }
  if (byte == '\n') {
    end(usart);
    return;
  }
  if (byte == '\r') return;
  if (byte < 0x20 || byte == 0x7F) {
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
    line.text += escaped;
    return;
  }
  line.text += static_cast<char>(byte);
}

void SerialConsole::end(int usart) {
  Line& line = lines_[static_cast<std::size_t>(usart - 1)];
  sink_(usart, line.start, line.text);
  line.open = false;
}

void SerialConsole::finish() {
  for (int usart = 1; usart <= 3; ++usart)
    if (lines_[static_cast<std::size_t>(usart - 1)].open) end(usart);
}

}  // namespace vistrel::cli
