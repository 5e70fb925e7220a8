#include "png_builder.h"

#include <zlib.h>

#include <array>
#include <stdexcept>
#include <vector>

namespace vistrel::fuzz::png {

namespace {

std::uint32_t crc_of(std::string_view type, std::string_view data) {
  uLong crc = crc32(0, nullptr, 0);
  crc = crc32(crc, reinterpret_cast<const Bytef*>(type.data()), static_cast<uInt>(type.size()));
  crc = crc32(crc, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
  return static_cast<std::uint32_t>(crc);
}

std::string chunk_with_crc(std::string_view type, std::string_view data, std::uint32_t crc) {
  std::string bytes = be32(static_cast<std::uint32_t>(data.size()));
  bytes.append(type).append(data).append(be32(crc));
  return bytes;
}

int channels(std::uint8_t colour) {
  switch (colour) {
    case 2:
      return 3;
    case 4:
      return 2;
    case 6:
      return 4;
    default:
      return 1;
  }
}

// Bits appended to a string, the first in each byte's top bit.
class BitWriter {
 public:
  explicit BitWriter(std::string& out) : out_(out) {}
  void put(std::uint32_t value, int bits) {
    for (int bit = bits - 1; bit >= 0; --bit) {
      byte_ = static_cast<std::uint8_t>(byte_ << 1 | (value >> bit & 1));
      if (++used_ == 8) flush();
    }
  }
  // Ends a row: its last byte padded with 0 bits.
  void flush() {
    if (used_ == 0) return;
    out_ += static_cast<char>(byte_ << (8 - used_));
    byte_ = 0;
    used_ = 0;
  }

 private:
  std::string& out_;
  std::uint8_t byte_ = 0;
  int used_ = 0;
};

struct Pass {
  std::uint32_t x0, y0, dx, dy;
};
// Adam7's seven passes: where each starts and how far apart its pixels are.
constexpr std::array<Pass, 7> kAdam7{
    {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}}};

}  // namespace

std::string be32(std::uint32_t value) {
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
          static_cast<char>(value)};
}

std::string chunk(std::string_view type, std::string_view data) {
  return chunk_with_crc(type, data, crc_of(type, data));
}

std::string chunk_with_bad_crc(std::string_view type, std::string_view data) {
  return chunk_with_crc(type, data, crc_of(type, data) ^ 0xFF);
}

std::string ihdr_data(const Header& header) {
  return be32(header.width) + be32(header.height) +
         std::string{static_cast<char>(header.depth), static_cast<char>(header.colour),
                     static_cast<char>(header.compression), static_cast<char>(header.filter),
                     static_cast<char>(header.interlace)};
}

std::string ihdr(const Header& header) { return chunk("IHDR", ihdr_data(header)); }

std::string iend() { return chunk("IEND", ""); }

std::string scanlines(const Header& header, const Lit& lit, std::string_view filters) {
  const int samples = channels(header.colour);
  const bool alpha = header.colour == 4 || header.colour == 6;
  const std::uint32_t most = (std::uint32_t{1} << header.depth) - 1;
  const std::vector<Pass> passes =
      header.interlace == 1 ? std::vector<Pass>(kAdam7.begin(), kAdam7.end()) : std::vector<Pass>{{0, 0, 1, 1}};
  std::string raw;
  BitWriter bits(raw);
  std::size_t row = 0;
  for (const Pass& pass : passes) {
    if (pass.x0 >= header.width || pass.y0 >= header.height) continue;
    for (std::uint32_t y = pass.y0; y < header.height; y += pass.dy) {
      raw += filters[row++ % filters.size()];
      for (std::uint32_t x = pass.x0; x < header.width; x += pass.dx) {
        const bool on = lit(x, y);
        const std::uint32_t value = header.colour == 3 ? (on ? 1 : 0) : (on ? most : 0);
        for (int sample = 0; sample < samples - (alpha ? 1 : 0); ++sample) bits.put(value, header.depth);
        if (alpha) bits.put(on ? most : most / 2, header.depth);
      }
      bits.flush();
    }
  }
  return raw;
}

std::string deflate(std::string_view raw, int level) {
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::string stream(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(stream.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
                static_cast<uLong>(raw.size()), level) != Z_OK)
    throw std::runtime_error("zlib cannot compress the seed's rows");
  stream.resize(size);
  return stream;
}

std::string idats(std::string_view stream, std::size_t piece) {
  std::string chunks;
  for (std::size_t at = 0; at < stream.size(); at += piece) chunks += chunk("IDAT", stream.substr(at, piece));
  return chunks;
}

std::string file(std::initializer_list<std::string> chunks) {
  std::string bytes = "\x89PNG\r\n\x1a\n";
  for (const std::string& c : chunks) bytes += c;
  return bytes;
}

}  // namespace vistrel::fuzz::png
