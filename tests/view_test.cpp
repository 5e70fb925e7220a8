// The views of the panel and the image files behind the stored bitmaps.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "view/bitmap_files.h"
#include "view/image_files.h"
#include "view/panel_png.h"
#include "view/terminal_view.h"

namespace vistrel::test {
namespace {

namespace fs = std::filesystem;

fs::path fresh_dir(const char* name) {
  const fs::path dir = fs::temp_directory_path() / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

TEST(View, PngShowsLitDotsDimmerAtLowerBrightness) {
  module::Panel panel;
  panel.set(0, 0, true);
  const view::RgbImage full = view::render_panel(panel, 255, 4);
  const view::RgbImage dim = view::render_panel(panel, 30, 4);
  ASSERT_EQ(full.width, 512);
  ASSERT_EQ(full.height, 256);
  EXPECT_GT(full.rgb[0], dim.rgb[0]);    // the lit dot
  EXPECT_GT(dim.rgb[0], dim.rgb[12]);    // still above an unlit one (pixel 4 is the next dot)
  EXPECT_EQ(full.rgb[12], dim.rgb[12]);  // unlit dots do not change
}

TEST(View, TerminalPictureUsesHalfBlocksTwoRowsALine) {
  module::Panel panel;
  panel.set(0, 0, true);                         // upper half of the first cell
  panel.set(1, 1, true);                         // lower half of the second
  panel.set(2, 0, true), panel.set(2, 1, true);  // both halves of the third
  const std::string picture = view::terminal_picture(panel);
  std::vector<std::string> lines;
  std::string line;
  for (std::istringstream in(picture); std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 32u + 2);
  EXPECT_EQ(lines[1].substr(0, 4 * 3 + 1), "\u2502\u2580\u2584\u2588 ");  // three bytes a block
}

TEST(BitmapFiles, LoadsNumberedPngAndPbmFilesAndSkipsOthers) {
  const fs::path dir = fresh_dir("vistrel-bitmaps");
  std::ofstream(dir / "7.pbm") << "P1\n3 2\n1 0 1\n0 1 0\n";
  view::RgbImage png{2, 1, {255, 255, 255, 0, 0, 0}};
  view::write_png((dir / "65535.png").string(), png);
  std::ofstream(dir / "notes.txt") << "not a bitmap";
  std::ofstream(dir / "65536.pbm") << "P1\n1 1\n1\n";  // beyond 16 bits

  module::BitmapStore store;
  EXPECT_EQ(view::load_bitmaps(dir.string(), store), 2u);
  ASSERT_EQ(store.count(7), 1u);
  EXPECT_EQ(store[7].width, 3);
  EXPECT_EQ(store[7].dots, (std::vector<bool>{true, false, true, false, true, false}));
  ASSERT_EQ(store.count(65535), 1u);
  EXPECT_EQ(store[65535].dots, (std::vector<bool>{true, false}));
}

TEST(BitmapFiles, UnreadableFilesAreErrorsNamingThem) {
  const fs::path dir = fresh_dir("vistrel-bad-bitmaps");
  std::ofstream(dir / "1.pbm") << "P1\n3 2\n1 0";  // cut short
  std::ofstream(dir / "2.png") << "no PNG";
  for (const char* name : {"1.pbm", "2.png"}) {
    const std::string path = (dir / name).string();
    try {
      view::read_dots(path);
      ADD_FAILURE() << name << " read";
    } catch (const view::ImageError& error) {
      EXPECT_EQ(std::string(error.what()).rfind(path + ": ", 0), 0u) << error.what();
    }
  }
  module::BitmapStore store;
  EXPECT_THROW(view::load_bitmaps((dir / "missing").string(), store), view::ImageError);
}

}  // namespace
}  // namespace vistrel::test
