// A file as the expected picture of --expect-png: whatever it holds ends in
// an ImageError naming it, or in the panel's dots and a difference picture
// of the panel's size at the picture's scale; never a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "input_file.h"
#include "view/panel_picture.h"

using namespace vistrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::InputFile file(".png");
  try {
    const view::PanelPicture expected = view::read_panel_picture(file.write(data, size));
    const view::RgbImage difference = view::difference_picture(expected.dots, module::Panel{}, expected.scale());
    if (difference.width != expected.picture.width || difference.height != expected.picture.height) std::abort();
  } catch (const view::ImageError&) {
  }
  return 0;
}
