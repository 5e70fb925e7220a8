// The drawing and bitmap commands: fixed-length frames, parameters unchanged.
#include <gtest/gtest.h>

#include "support/test_rig.h"

namespace vistrel::test {
namespace {

struct DrawingCase {
  const char* function;
  std::vector<std::uint32_t> args;
  Bytes frame;
};

const std::vector<DrawingCase> kCases = {
    {"draw_pixel", {0, 5, 7}, {0x00, 0x30, 0x05, 0x07}},
    {"delete_pixel", {0, 5, 7}, {0x00, 0x31, 0x05, 0x07}},
    {"draw_line", {1, 0, 0, 127, 63}, {0x01, 0x32, 0x00, 0x00, 0x7F, 0x3F}},
    {"delete_line", {1, 0, 0, 127, 63}, {0x01, 0x33, 0x00, 0x00, 0x7F, 0x3F}},
    // corners beyond the panel and in reverse order go out as given
    {"draw_rectangle", {0, 0, 0, 200, 100}, {0x00, 0x34, 0x00, 0x00, 0xC8, 0x64}},
    {"delete_rectangle", {0, 100, 50, 10, 5}, {0x00, 0x35, 0x64, 0x32, 0x0A, 0x05}},
    {"draw_fill_rectangle", {0, 10, 5, 100, 50}, {0x00, 0x36, 0x0A, 0x05, 0x64, 0x32}},
    {"delete_fill_rectangle", {0, 100, 50, 10, 5}, {0x00, 0x37, 0x64, 0x32, 0x0A, 0x05}},
    {"draw_circle", {0, 64, 32, 20}, {0x00, 0x38, 0x40, 0x20, 0x14}},
    {"delete_circle", {0, 64, 32, 20}, {0x00, 0x39, 0x40, 0x20, 0x14}},
    {"draw_fill_circle", {0, 64, 32, 0}, {0x00, 0x3A, 0x40, 0x20, 0x00}},  // a radius of 0 is sent
    {"delete_fill_circle", {0, 200, 32, 255}, {0x00, 0x3B, 0xC8, 0x20, 0xFF}},
    {"inversely_area", {0, 100, 50, 10, 5}, {0x00, 0x3C, 0x64, 0x32, 0x0A, 0x05}},
    {"display_bmp", {0, 0x1234}, {0x00, 0x3D, 0x12, 0x34}},
    {"display_bmp", {0, 7}, {0x00, 0x3D, 0x00, 0x07}},        // the high byte goes out although 0
    {"display_bmp", {0, 0x12345}, {0x00, 0x3D, 0x23, 0x45}},  // bits above 15 are dropped
    // declared (address, n, px, py, x, y, w, h); x, y go out before px, py
    {"display_bmp_block",
     {0, 0x0102, 10, 20, 30, 40, 50, 60},
     {0x00, 0x3E, 0x01, 0x02, 0x1E, 0x28, 0x0A, 0x14, 0x32, 0x3C}},
    {"display_bmp_block", {3, 0x12345, 1, 2, 3, 4, 0, 0}, {0x03, 0x3E, 0x23, 0x45, 0x03, 0x04, 0x01, 0x02, 0x00, 0x00}},
};

TEST(Drawing, EachSendsExactlyItsFrame) {
  TestRig rig;
  for (const DrawingCase& c : kCases) {
    SCOPED_TRACE(c.function);
    const auto frames = rig.frames_of(c.function, c.args);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].bytes, c.frame);
  }
}

TEST(Drawing, FrameSizesAreFixedPerCommand) {
  const std::vector<std::pair<std::vector<const char*>, std::size_t>> sizes = {
      {{"draw_pixel", "delete_pixel", "display_bmp"}, 4},
      {{"draw_circle", "delete_circle", "draw_fill_circle", "delete_fill_circle"}, 5},
      {{"draw_line", "delete_line", "draw_rectangle", "delete_rectangle", "draw_fill_rectangle",
        "delete_fill_rectangle", "inversely_area"},
       6},
      {{"display_bmp_block"}, 10},
  };
  TestRig rig;
  for (const auto& [functions, size] : sizes) {
    for (const char* function : functions) {
      SCOPED_TRACE(function);
      const auto frames = rig.frames_of(function, {0, 1, 2, 3, 4, 5, 6, 7});
      ASSERT_EQ(frames.size(), 1u);
      EXPECT_EQ(frames[0].bytes.size(), size);
    }
  }
}

}  // namespace
}  // namespace vistrel::test
