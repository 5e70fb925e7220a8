#include "terminal_view.h"

namespace vistrel::view {

std::string terminal_picture(const module::Panel& panel) {
  static const char* const kCells[4] = {" ", "\u2584", "\u2580", "\u2588"};  // none, lower, upper, both
  std::string horizontal;
  for (int x = 0; x < module::Panel::kWidth; ++x) horizontal += "\u2500";
  std::string picture = "\u250C" + horizontal + "\u2510\n";
  for (int y = 0; y < module::Panel::kHeight; y += 2) {
    picture += "\u2502";
    for (int x = 0; x < module::Panel::kWidth; ++x)
      picture += kCells[(panel.dot(x, y) ? 2 : 0) | (panel.dot(x, y + 1) ? 1 : 0)];
    picture += "\u2502\n";
  }
  return picture + "\u2514" + horizontal + "\u2518\n";
}

}  // namespace vistrel::view
