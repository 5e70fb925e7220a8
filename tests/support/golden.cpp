#include "support/golden.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "view/panel_png.h"

namespace vistrel::test {

void expect_golden(const module::Panel& panel, const std::string& name) {
  const std::string golden_path = std::string(VISTREL_GOLDEN_DIR) + "/" + name + ".png";
  if (const char* update = std::getenv("VISTREL_UPDATE_GOLDEN"); update && std::string(update) == "1") {
    view::write_png(golden_path, view::render_dots(panel));
    return;
  }
  const module::Panel golden = view::panel_from_dots(view::read_png(golden_path));
  if (golden == panel) return;

  view::RgbImage diff = view::render_dots(panel);
  int differing = 0;
  for (int y = 0; y < module::Panel::kHeight; ++y) {
    for (int x = 0; x < module::Panel::kWidth; ++x) {
      if (golden.dot(x, y) == panel.dot(x, y)) continue;
      ++differing;
      std::uint8_t* pixel = &diff.rgb[static_cast<std::size_t>((y * module::Panel::kWidth + x) * 3)];
      pixel[0] = golden.dot(x, y) ? 255 : 0;
      pixel[1] = panel.dot(x, y) ? 255 : 0;
      pixel[2] = 0;
    }
  }
  view::write_png(name + ".diff.png", diff);
  ADD_FAILURE() << differing << " dots differ from " << golden_path << "; see " << name << ".diff.png";
}

}  // namespace vistrel::test
