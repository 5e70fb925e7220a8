// The module's 128 x 64 monochrome panel: x across, y down, (0, 0) top left.
// Dots outside the panel are clipped: setting one does nothing, reading one
// gives unlit.
#pragma once

#include <bitset>

namespace vistrel::module {

class Panel {
 public:
  static constexpr int kWidth = 128;
  static constexpr int kHeight = 64;

  static bool inside(int x, int y) { return x >= 0 && x < kWidth && y >= 0 && y < kHeight; }

  bool dot(int x, int y) const { return inside(x, y) && dots_[index(x, y)]; }
  void set(int x, int y, bool lit) {
    if (inside(x, y)) dots_[index(x, y)] = lit;
  }
  void invert(int x, int y) {
    if (inside(x, y)) dots_.flip(index(x, y));
  }
  void clear() { dots_.reset(); }
  std::size_t lit() const { return dots_.count(); }
  bool operator==(const Panel&) const = default;

 private:
  static std::size_t index(int x, int y) { return static_cast<std::size_t>(y) * kWidth + x; }

  std::bitset<std::size_t{kWidth} * kHeight> dots_;
};

}  // namespace vistrel::module
