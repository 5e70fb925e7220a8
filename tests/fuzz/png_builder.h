// PNG files put together chunk by chunk, for seeds that libpng's writer would
// never make: any colour type and bit depth in the header, chunks in any
// order, image data split anywhere, checksums that do not match.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

namespace vistrel::fuzz::png {

// The fields of IHDR, any values at all.
struct Header {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint8_t depth = 8;
  std::uint8_t colour = 0;  // 0 grey, 2 RGB, 3 palette, 4 grey and alpha, 6 RGBA
  std::uint8_t interlace = 0;
  std::uint8_t compression = 0;
  std::uint8_t filter = 0;
};

// Whether the pixel at (x, y) is lit: its samples are at their greatest (or
// palette index 1), where an unlit one's are 0. Alpha is whole on lit pixels,
// half on unlit ones.
using Lit = std::function<bool(std::uint32_t x, std::uint32_t y)>;

std::string be32(std::uint32_t value);

// Length, type, data and the CRC of type and data.
std::string chunk(std::string_view type, std::string_view data);
// As chunk, with the CRC's last byte inverted.
std::string chunk_with_bad_crc(std::string_view type, std::string_view data);

std::string ihdr(const Header& header);
std::string ihdr_data(const Header& header);
std::string iend();

// The image's rows as the decoder undoes them: each a filter byte, then the
// samples packed at the header's bit depth (1 to 16), pass by pass when
// interlaced. The
// filter bytes cycle through `filters`; the samples are not filtered, so a
// row marked 1 to 4 decodes to other pixels than `lit` gives, but decodes.
std::string scanlines(const Header& header, const Lit& lit, std::string_view filters = std::string_view("\0", 1));

// A zlib stream of `raw` at compression `level` (0 stores it).
std::string deflate(std::string_view raw, int level = 9);

// `stream` in IDAT chunks of at most `piece` bytes each.
std::string idats(std::string_view stream, std::size_t piece = 1 << 16);

// The signature, then the chunks.
std::string file(std::initializer_list<std::string> chunks);

}  // namespace vistrel::fuzz::png
