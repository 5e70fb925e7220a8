// The module's 128 x 64 monochrome panel: x across, y down, (0, 0) top left.
// Dots outside the panel are clipped: setting one does nothing, reading one
// gives unlit.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

namespace vistrel::module {

class Panel {
 public:
  static constexpr int kWidth = 128;
  static constexpr int kHeight = 64;

  static bool inside(int x, int y) { return x >= 0 && x < kWidth && y >= 0 && y < kHeight; }

  bool dot(int x, int y) const { return inside(x, y) && (words_[word(x, y)] >> (x % kWordBits)) & 1u; }
  void set(int x, int y, bool lit) {
    if (!inside(x, y)) return;
    const std::uint64_t bit = std::uint64_t{1} << (x % kWordBits);
    words_[word(x, y)] = lit ? words_[word(x, y)] | bit : words_[word(x, y)] & ~bit;
  }
  void invert(int x, int y) {
    if (inside(x, y)) words_[word(x, y)] ^= std::uint64_t{1} << (x % kWordBits);
  }
  // Dots x to x + count - 1 of row y (count at most 32) set from `bits`, bit i
  // for dot x + i, a word at a time.
  void put_row(int x, int y, std::uint32_t bits, int count) {
    if (y < 0 || y >= kHeight || count <= 0) return;
    std::uint64_t mask = count >= 32 ? 0xFFFF'FFFF : (std::uint64_t{1} << count) - 1;
    std::uint64_t span = bits & mask;
    if (x < 0) {  // the dots left of the panel fall away
      const int cut = std::min(-x, 32);
      span >>= cut;
      mask >>= cut;
      x = 0;
    }
    for (int at = x; mask != 0 && at < kWidth;) {
      const int shift = at % kWordBits, taken = kWordBits - shift;
      std::uint64_t& w = words_[word(at, y)];
      w = (w & ~(mask << shift)) | (span << shift);
      span = taken >= kWordBits ? 0 : span >> taken;
      mask = taken >= kWordBits ? 0 : mask >> taken;
      at += taken;
    }
  }
  void clear() { words_.fill(0); }
  std::size_t lit() const {
    std::size_t count = 0;
    for (const std::uint64_t w : words_) count += static_cast<std::size_t>(std::popcount(w));
    return count;
  }
  bool operator==(const Panel&) const = default;

 private:
  static constexpr int kWordBits = 64;
  static constexpr int kRowWords = kWidth / kWordBits;
  static std::size_t word(int x, int y) { return static_cast<std::size_t>(y) * kRowWords + x / kWordBits; }

  std::array<std::uint64_t, std::size_t{kRowWords} * kHeight> words_{};
};

}  // namespace vistrel::module
