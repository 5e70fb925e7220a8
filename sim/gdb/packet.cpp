/*
 * Converts between raw bytes and the text the debugger exchanges, without keeping any state.
 * Outgoing bodies get their frame and checksum here, while the parsers for hex bytes, registers,
 * numbers and ranges return nullopt on malformed text instead of a partial value. Register values
 * travel as bytes in memory order, but addresses and lengths are written as plain numbers, so the
 * two need different parsers.
 */
#include "packet.h"

namespace vistrel::gdb {

namespace {

constexpr char kDigits[] = "0123456789abcdef";
constexpr char kEscape = '}';

bool needs_escape(char c) { return c == '#' || c == '$' || c == kEscape || c == '*'; }

void append_byte(std::string& out, std::uint8_t byte) {
  out += kDigits[byte >> 4];
  out += kDigits[byte & 0xF];
}

}  // namespace

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The sum wraps at 256 and covers the body as it travels, after any escaping. For "OK" it is 0x4f
// + 0x4b = 0x9a, framed as "$OK#9a".
std::uint8_t checksum(std::string_view body) {
  std::uint8_t sum = 0;
  for (const char c : body) sum = static_cast<std::uint8_t>(sum + static_cast<std::uint8_t>(c));
  return sum;
}

std::string frame_packet(std::string_view body) {
  std::string packet = "$";
  packet += body;
  packet += '#';
  append_byte(packet, checksum(body));
  return packet;
}

std::string escape_binary(std::string_view data) {
  std::string out;
  out.reserve(data.size());
  for (const char c : data) {
    // '*' is escaped as well because it marks run-length encoding in replies. A '}' (0x7d) goes
    // out as "}]", since 0x7d ^ 0x20 is 0x5d.
    if (needs_escape(c)) {
      out += kEscape;
      out += static_cast<char>(c ^ 0x20);
    } else {
      out += c;
    }
  }
  return out;
}

std::string unescape_binary(std::string_view data) {
  std::string out;
  out.reserve(data.size());
  for (std::size_t i = 0; i < data.size(); ++i) {
    // An escape mark at the very end has no byte to restore and is kept as it stands; the bound
    // also keeps the read inside data.
    if (data[i] == kEscape && i + 1 < data.size()) {
      out += static_cast<char>(data[++i] ^ 0x20);
    } else {
      out += data[i];
    }
  }
  return out;
}

std::string to_hex(const Bytes& bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const std::uint8_t byte : bytes) append_byte(out, byte);
  return out;
}

std::string to_hex(std::string_view text) { return to_hex(Bytes(text.begin(), text.end())); }

std::optional<Bytes> from_hex(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  Bytes bytes;
  bytes.reserve(hex.size() / 2);
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int high = hex_digit(hex[i]);
    const int low = hex_digit(hex[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes.push_back(static_cast<std::uint8_t>(high << 4 | low));
  }
  return bytes;
}

// 0x08000100 becomes "00010008", which parse_hex would read as a different number;
// register_from_hex is the inverse.
std::string register_hex(std::uint32_t value) {
  return to_hex(Bytes{static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                      static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)});
}

std::optional<std::uint32_t> register_from_hex(std::string_view hex) {
  const auto bytes = from_hex(hex);
  if (!bytes || bytes->size() != 4) return std::nullopt;
  // The top byte is widened to unsigned before its shift: as a promoted int, a value of 0x80 or
  // more would reach the sign bit.
  return static_cast<std::uint32_t>((*bytes)[0] | (*bytes)[1] << 8 | (*bytes)[2] << 16 |
                                    static_cast<std::uint32_t>((*bytes)[3]) << 24);
}

std::optional<std::uint32_t> parse_hex(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    const int digit = hex_digit(c);
    if (digit < 0) return std::nullopt;
    value = value << 4 | static_cast<std::uint64_t>(digit);
    // Checking after each digit keeps value within 36 bits, so the 64-bit shift cannot overflow.
    // Leading zeros are accepted in any number.
    if (value > 0xFFFF'FFFF) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> parse_range(std::string_view text) {
  const std::size_t comma = text.find(',');
  // The split is at the first comma; a second one lands in the length, where parse_hex rejects it.
  if (comma == std::string_view::npos) return std::nullopt;
  const auto address = parse_hex(text.substr(0, comma));
  const auto length = parse_hex(text.substr(comma + 1));
  if (!address || !length) return std::nullopt;
  return std::pair{*address, *length};
}

}  // namespace vistrel::gdb
