// The debugger's wire format: packets "$body#cc" with a modulo-256 checksum
// in two hex digits, hex-encoded numbers and memory, and binary data in which
// '#', '$', '}' and '*' travel as '}' followed by the byte XOR 0x20.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vistrel::gdb {

using Bytes = std::vector<std::uint8_t>;

// The largest packet body either side sends; told to the debugger in qSupported.
inline constexpr std::size_t kPacketSize = 0x4000;

// The value of a hex digit, or -1 for any other character.
int hex_digit(char c);
std::uint8_t checksum(std::string_view body);
std::string frame_packet(std::string_view body);

std::string escape_binary(std::string_view data);
std::string unescape_binary(std::string_view data);

std::string to_hex(const Bytes& bytes);
std::string to_hex(std::string_view text);
std::optional<Bytes> from_hex(std::string_view hex);
// A register value as it travels: its four bytes, least significant first.
std::string register_hex(std::uint32_t value);
std::optional<std::uint32_t> register_from_hex(std::string_view hex);

// A number in hex, at most 32 bits, with nothing else in the text.
std::optional<std::uint32_t> parse_hex(std::string_view text);
// "ADDR,LENGTH", both in hex.
std::optional<std::pair<std::uint32_t, std::uint32_t>> parse_range(std::string_view text);

}  // namespace vistrel::gdb
