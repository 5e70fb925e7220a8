// Figures on the panel. Every figure includes its edge dots; corners may come
// in either order; dots beyond the panel are clipped. Each returns the number
// of dots it touched on the panel, the measure of the module's work.
#pragma once

#include "panel.h"

namespace vistrel::module {

enum class Ink { Lit, Unlit, Invert };

int draw_dot(Panel& panel, int x, int y, Ink ink);
int draw_line(Panel& panel, int x1, int y1, int x2, int y2, Ink ink);
int draw_rectangle(Panel& panel, int x1, int y1, int x2, int y2, Ink ink);
int fill_rectangle(Panel& panel, int x1, int y1, int x2, int y2, Ink ink);
int draw_circle(Panel& panel, int cx, int cy, int r, Ink ink);
int fill_circle(Panel& panel, int cx, int cy, int r, Ink ink);

}  // namespace vistrel::module
