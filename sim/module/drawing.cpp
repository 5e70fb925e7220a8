#include "drawing.h"

#include <algorithm>
#include <cstdlib>

namespace vistrel::module {

int draw_dot(Panel& panel, int x, int y, Ink ink) {
  if (!Panel::inside(x, y)) return 0;
  if (ink == Ink::Invert)
    panel.invert(x, y);
  else
    panel.set(x, y, ink == Ink::Lit);
  return 1;
}

// Bresenham: every dot from one end to the other, both ends included.
int draw_line(Panel& panel, int x1, int y1, int x2, int y2, Ink ink) {
  const int dx = std::abs(x2 - x1), sx = x1 < x2 ? 1 : -1;
  const int dy = -std::abs(y2 - y1), sy = y1 < y2 ? 1 : -1;
  int error = dx + dy, dots = 0;
  for (;;) {
    dots += draw_dot(panel, x1, y1, ink);
    if (x1 == x2 && y1 == y2) return dots;
    const int twice = 2 * error;
    if (twice >= dy) {
      error += dy;
      x1 += sx;
    }
    if (twice <= dx) {
      error += dx;
      y1 += sy;
    }
  }
}

int draw_rectangle(Panel& panel, int x1, int y1, int x2, int y2, Ink ink) {
  const int left = std::min(x1, x2), right = std::max(x1, x2);
  const int top = std::min(y1, y2), bottom = std::max(y1, y2);
  if (left == right || top == bottom) return fill_rectangle(panel, left, top, right, bottom, ink);
  int dots = 0;
  for (int x = left; x <= right; ++x) dots += draw_dot(panel, x, top, ink) + draw_dot(panel, x, bottom, ink);
  for (int y = top + 1; y < bottom; ++y) dots += draw_dot(panel, left, y, ink) + draw_dot(panel, right, y, ink);
  return dots;
}

int fill_rectangle(Panel& panel, int x1, int y1, int x2, int y2, Ink ink) {
  int dots = 0;
  for (int y = std::min(y1, y2); y <= std::max(y1, y2); ++y)
    for (int x = std::min(x1, x2); x <= std::max(x1, x2); ++x) dots += draw_dot(panel, x, y, ink);
  return dots;
}

// Midpoint circle through the eight octants; each dot is touched once, so an
// inverting ink stays exact. A radius of 0 is the centre dot.
int draw_circle(Panel& panel, int cx, int cy, int r, Ink ink) {
  if (r == 0) return draw_dot(panel, cx, cy, ink);
  int dots = 0;
  int x = r, y = 0, error = 1 - r;
  while (y <= x) {
    const int points[8][2] = {{x, y}, {y, x}, {-y, x}, {-x, y}, {-x, -y}, {-y, -x}, {y, -x}, {x, -y}};
    // on the diagonal and the axes some of the eight coincide: touch each once
    for (int i = 0; i < 8; ++i) {
      bool seen = false;
      for (int j = 0; j < i; ++j) seen |= points[j][0] == points[i][0] && points[j][1] == points[i][1];
      if (!seen) dots += draw_dot(panel, cx + points[i][0], cy + points[i][1], ink);
    }
    ++y;
    if (error < 0) {
      error += 2 * y + 1;
    } else {
      --x;
      error += 2 * (y - x) + 1;
    }
  }
  return dots;
}

// Every dot whose distance from the centre is within the radius (rounded as
// the outline is), row by row.
int fill_circle(Panel& panel, int cx, int cy, int r, Ink ink) {
  int dots = 0;
  for (int dy = -r; dy <= r; ++dy) {
    int half = 0;
    while ((half + 1) * (half + 1) + dy * dy <= r * r + r) ++half;
    for (int dx = -half; dx <= half; ++dx) dots += draw_dot(panel, cx + dx, cy + dy, ink);
  }
  return dots;
}

}  // namespace vistrel::module
