#include "command_text.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "link/frame.h"
#include "text.h"

namespace vistrel::module {

namespace {

constexpr std::uint8_t kCursor = 0x20, kCursorP = 0x29, kDrawCircle = 0x38, kInvertArea = 0x3C;

// A command of fixed parameters: its function, then the parameters in the
// order sent, one byte each but a bitmap number's two, high byte first.
struct Fixed {
  std::uint8_t code;
  const char* name;
  std::vector<const char*> sent;
  std::vector<const char*> taken = {};  // in the function's order, when it is not the order sent
  bool bitmap = false;                  // the first parameter is a bitmap number
};

const std::vector<Fixed>& fixed_commands() {
  static const std::vector<Fixed> commands = {
      {0x01, "reset", {}},
      {0x10, "clear", {}},
      {0x11, "display_on", {}},
      {0x12, "display_off", {}},
      {0x13, "brightness", {"n"}},
      {0x20, "cursor", {"x", "y"}},
      {0x21, "spacing", {"xs", "ys"}},
      {0x29, "cursor_p", {"x", "y"}},
      {0x2A, "x_spacing_p", {"xs"}},
      {0x30, "draw_pixel", {"x", "y"}},
      {0x31, "delete_pixel", {"x", "y"}},
      {0x32, "draw_line", {"x1", "y1", "x2", "y2"}},
      {0x33, "delete_line", {"x1", "y1", "x2", "y2"}},
      {0x34, "draw_rectangle", {"x1", "y1", "x2", "y2"}},
      {0x35, "delete_rectangle", {"x1", "y1", "x2", "y2"}},
      {0x36, "draw_fill_rectangle", {"x1", "y1", "x2", "y2"}},
      {0x37, "delete_fill_rectangle", {"x1", "y1", "x2", "y2"}},
      {0x38, "draw_circle", {"x", "y", "r"}},
      {0x39, "delete_circle", {"x", "y", "r"}},
      {0x3A, "draw_fill_circle", {"x", "y", "r"}},
      {0x3B, "delete_fill_circle", {"x", "y", "r"}},
      {0x3C, "inversely_area", {"x1", "y1", "x2", "y2"}},
      {0x3D, "display_bmp", {"n"}, {}, true},
      // x, y on the panel go out before px, py in the bitmap
      {0x3E, "display_bmp_block", {"n", "x", "y", "px", "py", "w", "h"}, {"n", "px", "py", "x", "y", "w", "h"}, true},
  };
  return commands;
}

// A text code's functions, without and with a position, and the prefix a
// positioned frame opens with. A number goes out as the digits of its text twin.
struct TextCode {
  const char* plain;
  const char* positioned;
  std::uint8_t code;
  std::uint8_t prefix;
};

constexpr TextCode kTextCodes[] = {
    {"print_string_5x7", "print_string_5x7_xy", 0x24, kCursor},
    {"print_string_6x12", "print_string_6x12_xy", 0x25, kCursor},
    {"print_string_8x16", "print_string_8x16_xy", 0x26, kCursor},
    {"print_string_12", "print_string_12_xy", 0x27, kCursor},
    {"print_string_16", "print_string_16_xy", 0x28, kCursor},
    {"print_string_8x16_p", "print_string_8x16_xy_p", 0x2B, kCursorP},
    {"print_string_16_p", "print_string_16_xy_p", 0x2C, kCursorP},
    {"print_string_5x7_P", "print_string_5x7_xy_P", 0x2D, kCursorP},
};

const TextCode* text_code(std::uint8_t code) {
  const auto found = std::find_if(std::begin(kTextCodes), std::end(kTextCodes),
                                  [code](const TextCode& text) { return text.code == code; });
  return found == std::end(kTextCodes) ? nullptr : found;
}

const Fixed* fixed_command(std::uint8_t code) {
  const auto& commands = fixed_commands();
  const auto found =
      std::find_if(commands.begin(), commands.end(), [code](const Fixed& fixed) { return fixed.code == code; });
  return found == commands.end() ? nullptr : &*found;
}

using Bytes = std::vector<std::uint8_t>;

// " 01 02", or nothing for no bytes.
std::string spaced_hex(Bytes::const_iterator from, Bytes::const_iterator to) {
  return from == to ? std::string() : " " + link::hex_bytes({from, to});
}

void append_utf8(std::string& text, char32_t code) {
  if (code < 0x80) {
    text += static_cast<char>(code);
  } else if (code < 0x800) {
    text += static_cast<char>(0xC0 | (code >> 6));
    text += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    text += static_cast<char>(0xE0 | (code >> 12));
    text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    text += static_cast<char>(0xF0 | (code >> 18));
    text += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// A text's bytes as characters: ASCII as it is but for the quote and the
// backslash, GB2312 pairs as what they encode, \r and \n as escapes, every
// other byte as \xNN.
std::string shown_text(const Bytes& payload) {
  std::string text;
  for (const Character& character : split_text(payload, true)) {
    switch (character.kind) {
      case Character::Kind::Ascii:
        if (character.first == '"' || character.first == '\\') text += '\\';
        text += static_cast<char>(character.first);
        break;
      case Character::Kind::Wide:
        append_utf8(text, character.unicode);
        break;
      case Character::Kind::CarriageReturn:
        text += "\\r";
        break;
      case Character::Kind::LineFeed:
        text += "\\n";
        break;
      case Character::Kind::Invalid: {
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\x%02X", character.first);
        text += escape;
        break;
      }
    }
  }
  return text;
}

// `command` is every byte after the address; its length the command's own,
// else the bytes after its code.
CommandText fixed(const Fixed& entry, const Bytes& command) {
  const std::size_t wanted = 1 + entry.sent.size() + (entry.bitmap ? 1 : 0);
  if (command.size() != wanted) return {entry.name, entry.name + spaced_hex(command.begin() + 1, command.end())};
  std::vector<std::pair<std::string, unsigned>> values;
  std::size_t at = 1;
  for (const char* parameter : entry.sent) {
    const bool wide = entry.bitmap && at == 1;
    values.emplace_back(parameter, wide ? unsigned{command[at]} << 8 | command[at + 1] : command[at]);
    at += wide ? 2 : 1;
  }
  std::string call = entry.name;
  const std::vector<const char*>& order = entry.taken.empty() ? entry.sent : entry.taken;
  for (const char* parameter : order)
    for (const auto& [name, value] : values)
      if (name == parameter) call += " " + name + "=" + std::to_string(value);
  return {entry.name, call};
}

// A text frame: `position` the " x=.. y=.." of a positioned one.
CommandText text(const char* name, const std::string& position, const Bytes& payload) {
  const auto end = std::find(payload.begin(), payload.end(), 0x00);
  return {name, name + position + " \"" + shown_text({payload.begin(), end}) + "\""};
}

// The cursor commands, and the position prefix of a positioned text.
CommandText positioned(const Bytes& command) {
  const Fixed& cursor = *fixed_command(command[0]);
  if (command.size() <= 3) return fixed(cursor, command);
  const TextCode* code = text_code(command[3]);
  if (!code || code->prefix != command[0]) {
    CommandText shown = fixed(cursor, {command.begin(), command.begin() + 3});
    shown.call += spaced_hex(command.begin() + 3, command.end());
    return shown;
  }
  return text(code->positioned, " x=" + std::to_string(command[1]) + " y=" + std::to_string(command[2]),
              {command.begin() + 4, command.end()});
}

}  // namespace

CommandText command_text(const std::vector<std::uint8_t>& bytes) {
  if (bytes.empty()) return {"", ""};
  const Bytes command(bytes.begin() + 1, bytes.end());
  if (command.empty()) {
    const std::string address = "address " + std::to_string(bytes[0]);
    return {address, address};
  }
  const std::uint8_t code = command[0];
  if (code == kCursor || code == kCursorP) return positioned(command);
  if (const TextCode* text_of = text_code(code)) return text(text_of->plain, "", {command.begin() + 1, command.end()});
  if (code == kDrawCircle && command.size() == 5) {
    // the module takes four parameters on the circle's code as an inversion
    CommandText shown = fixed(*fixed_command(kInvertArea), command);
    shown.call += " (on code 0x38)";
    return shown;
  }
  if (const Fixed* entry = fixed_command(code)) return fixed(*entry, command);
  char name[16];
  std::snprintf(name, sizeof name, "code %02X", code);
  return {name, name + spaced_hex(command.begin() + 1, command.end())};
}

}  // namespace vistrel::module
