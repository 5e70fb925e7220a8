// The views of the panel and the image files behind the stored bitmaps.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <tuple>

#include "view/bitmap_files.h"
#include "view/frame_log.h"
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

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::string png_file(const view::RgbImage& image) {
  std::ostringstream out;
  view::write_png(out, "a PNG in memory", image);
  return out.str();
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

// Each form: its size, and the characters of the first cells of its first
// line for dots lit in the top left corner of the panel.
TEST(View, TerminalPictureInEachFormTakesItsCellsOfDots) {
  module::Panel panel;
  for (const auto& [x, y] : {std::pair{0, 0}, {1, 1}, {2, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 3}})
    panel.set(x, y, true);
  const struct {
    view::PictureForm form;
    std::size_t columns, lines;
    std::string first_cells;
  } cases[] = {
      // upper, lower, both, none (its dots are on the next line)
      {view::PictureForm::HalfBlock, 130, 34, "\u2580\u2584\u2588 "},
      // upper left and lower right, the left half, none
      {view::PictureForm::Quadrant, 66, 34, "\u259A\u258C "},
      // dots 1 and 5, dots 1, 2 and 6, dots 7 and 8
      {view::PictureForm::Braille, 66, 18, "\u2811\u2823\u28C0"},
  };
  for (const auto& c : cases) {
    const view::PictureSize size = view::picture_size(c.form);
    EXPECT_EQ(static_cast<std::size_t>(size.columns), c.columns);
    EXPECT_EQ(static_cast<std::size_t>(size.lines), c.lines);
    const std::string picture = view::terminal_picture(panel, c.form);
    std::vector<std::string> lines;
    std::string line;
    for (std::istringstream in(picture); std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), c.lines);
    for (const std::string& each : lines)  // characters, not the bytes that continue one
      EXPECT_EQ(static_cast<std::size_t>(std::count_if(each.begin(), each.end(), [](char b) { return (b & 0xC0) != 0x80; })),
                c.columns);
    EXPECT_EQ(lines[1].substr(0, 3 + c.first_cells.size()), "\u2502" + c.first_cells);
  }
}

// The most legible form whose picture fits, from the widest down.
TEST(View, FittingFormIsTheMostLegibleThatFits) {
  using view::PictureForm;
  const struct {
    int columns;
    std::optional<int> lines;
    std::optional<PictureForm> form;
  } cases[] = {{200, std::nullopt, PictureForm::HalfBlock}, {130, 34, PictureForm::HalfBlock},
               {129, std::nullopt, PictureForm::Quadrant},  {130, 33, PictureForm::Braille},
               {80, 24, PictureForm::Braille},              {80, 40, PictureForm::Quadrant},
               {66, 18, PictureForm::Braille},              {65, std::nullopt, std::nullopt},
               {120, 17, std::nullopt}};
  for (const auto& c : cases)
    EXPECT_EQ(view::fitting_form(c.columns, c.lines), c.form) << c.columns << " by " << c.lines.value_or(-1);
}

// On a terminal a frame's line wider than it goes on in rows below, cut
// between bytes and indented under the first; a file, and a line of text,
// take each line whole.
TEST(FrameLog, WrapsAFramesLineBetweenBytesOnlyWhereAskedTo) {
  const std::string stamp = "      1000.000 us  ";  // 19 columns
  const struct {
    std::size_t bytes;
    int columns;
    std::string shown;
  } cases[] = {
      {3, 30, stamp + "00 01 02\n"},
      {4, 30, stamp + "00 01 02 03\n"},  // 30 columns exactly
      {5, 30, stamp + "00 01 02 03\n" + std::string(19, ' ') + "04\n"},
      {9, 30, stamp + "00 01 02 03\n" + std::string(19, ' ') + "04 05 06 07\n" + std::string(19, ' ') + "08\n"},
      {9, 0, stamp + "00 01 02 03 04 05 06 07 08\n"},
      {2, 20, stamp + "00 01\n"},  // no room for two columns of a byte after the stamp: whole
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.bytes) + " bytes, " + std::to_string(c.columns) + " columns");
    std::ostringstream terminal, file;
    view::FrameLog log;
    log.add_output(terminal, c.columns);
    log.add_output(file);
    link::Frame frame{board::millis(1), board::millis(2), {}};
    for (std::size_t i = 0; i < c.bytes; ++i) frame.bytes.push_back(static_cast<std::uint8_t>(i));
    log.frame(frame);
    log.serial_line(1, board::millis(1), std::string(40, 'x'));
    const std::string text_line = stamp + "USART1: " + std::string(40, 'x') + "\n";
    EXPECT_EQ(terminal.str(), c.shown + text_line);
    EXPECT_EQ(file.str().substr(0, file.str().find('\n') + 1).size(), stamp.size() + 3 * c.bytes);
    EXPECT_EQ(file.str().substr(file.str().find('\n') + 1), text_line);
  }
}

TEST(BitmapFiles, LoadsNumberedPngAndPbmFilesAndSkipsOthers) {
  const fs::path dir = fresh_dir("vistrel-bitmaps");
  std::ofstream(dir / "7.pbm") << "P1\n3 2\n1 0 1\n0 1 0\n";
  view::RgbImage png{2, 1, {255, 255, 255, 0, 0, 0}};
  view::write_png((dir / "65535.png").string(), png);
  std::ofstream(dir / "notes.txt") << "not a bitmap";
  std::ofstream(dir / "65536.pbm") << "P1\n1 1\n1\n";  // beyond 16 bits

  module::BitmapStore store;
  const view::BitmapLoad load = view::load_bitmaps(dir.string(), store);
  EXPECT_EQ(load.loaded, 2u);
  EXPECT_EQ(load.warnings,
            std::vector<std::string>{(dir / "65536.pbm").string() + ": skipped: the number is above 65535"});
  ASSERT_EQ(store.count(7), 1u);
  EXPECT_EQ(store[7].width, 3);
  EXPECT_EQ(store[7].dots, (std::vector<bool>{true, false, true, false, true, false}));
  ASSERT_EQ(store.count(65535), 1u);
  EXPECT_EQ(store[65535].dots, (std::vector<bool>{true, false}));
}

TEST(BitmapFiles, UnreadableFilesAreErrorsNamingThem) {
  const fs::path dir = fresh_dir("vistrel-bad-bitmaps");
  auto too_large = [](const char* size) {
    return "the image is " + std::string(size) + " dots; at most 4096 a side are read";
  };
  // name, contents, what the error says after the name
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {"1.pbm", "P1\n3 2\n1 0", "not a readable PBM file"},  // cut short
      {"2.png", "no PNG", "cannot read the PNG file"},
      // 57 bytes: a PNG header that claims 1000000 × 1000000 pixels, and no data
      {"3.png", read_file(VISTREL_FIXTURES "/images/million_dots_header.png"), too_large("1000000 by 1000000")},
      {"4.png", png_file({4097, 1, std::vector<std::uint8_t>(4097 * 3)}), too_large("4097 by 1")},
      {"5.pbm", "P4\n100000 100000\n", too_large("100000 by 100000")},
      {"6.PBM", "P4\n65537 65537\n", too_large("65537 by 65537")},  // a product beyond 32 bits
      {"7.pbm", "P1\n1 4097\n", too_large("1 by 4097")},
      // 48 bytes: the header of a 1 × 1 PNG, then a text chunk that claims 2 GiB
      {"8.png", png_file({1, 1, std::vector<std::uint8_t>(3)}).substr(0, 33) + "\x7f\xff\xff\xfftEXtComment",
       "cannot read the PNG file: the chunk at byte 33 claims 2147483647 bytes, more than the file holds"},
  };
  for (const auto& [name, contents, why] : cases) {
    const std::string path = (dir / name).string();
    std::ofstream(path, std::ios::binary) << contents;
    try {
      view::read_dots(path);
      ADD_FAILURE() << name << " read";
    } catch (const view::ImageError& error) {
      EXPECT_EQ(std::string(error.what()).rfind(path + ": " + why, 0), 0u) << error.what();
    }
  }
  module::BitmapStore store;
  EXPECT_THROW(view::load_bitmaps((dir / "missing").string(), store), view::ImageError);
}

TEST(BitmapFiles, TakesTheLargestSizeAndAnyCaseOfTheExtension) {
  const fs::path dir = fresh_dir("vistrel-large-bitmaps");
  std::ofstream(dir / "1.PBM", std::ios::binary) << "P4\n4096 4096\n" << std::string(512 * 4096, '\xFF');
  view::write_png((dir / "2.Png").string(), view::RgbImage{4096, 1, std::vector<std::uint8_t>(4096 * 3, 255)});
  module::BitmapStore store;
  EXPECT_EQ(view::load_bitmaps(dir.string(), store).loaded, 2u);
  ASSERT_EQ(store.count(1), 1u);
  EXPECT_EQ(store[1].height, 4096);
  EXPECT_TRUE(store[1].lit(4095, 4095));
  ASSERT_EQ(store.count(2), 1u);
  EXPECT_EQ(store[2].width, 4096);
  EXPECT_TRUE(store[2].lit(4095, 0));
}

TEST(BitmapFiles, AllStoredBitmapsTogetherHaveAtMostTwoToThe28Dots) {
  const fs::path dir = fresh_dir("vistrel-many-bitmaps");
  std::ofstream(dir / "1.pbm", std::ios::binary) << "P4\n4096 4096\n" << std::string(512 * 4096, '\0');
  for (int n = 2; n <= 17; ++n) fs::create_hard_link(dir / "1.pbm", dir / (std::to_string(n) + ".pbm"));
  module::BitmapStore store;
  try {
    view::load_bitmaps(dir.string(), store);
    ADD_FAILURE() << "17 bitmaps of 4096 × 4096 dots loaded";
  } catch (const view::ImageError& error) {
    EXPECT_EQ(std::string(error.what()),
              (dir / "17.pbm").string() + ": the stored bitmaps would have more than 268435456 dots in all");
  }
  EXPECT_EQ(store.size(), 16u);  // 16 × 2^24 dots fit
}

TEST(BitmapFiles, WarnsOfEachImageFileItPassesOver) {
  const fs::path dir = fresh_dir("vistrel-skipped-bitmaps");
  for (const char* name : {"65536.png", "0000000000000000000000000065536.PBM", "logo.png", "7a.pbm", "-1.png"})
    std::ofstream(dir / name) << "P1\n1 1\n1\n";
  fs::create_directory(dir / "8.pbm");
  std::ofstream(dir / "notes.txt") << "not an image";  // passed over silently
  std::ofstream(dir / "000012.pbm") << "P1\n1 1\n1\n";

  module::BitmapStore store;
  const view::BitmapLoad load = view::load_bitmaps(dir.string(), store);
  EXPECT_EQ(load.loaded, 1u);
  EXPECT_EQ(store.count(12), 1u);
  const std::string above = ": skipped: the number is above 65535";
  const std::string no_number = ": skipped: the name is not a bitmap number (0 to 65535)";
  const std::vector<std::string> expected = {
      (dir / "-1.png").string() + no_number,
      (dir / "0000000000000000000000000065536.PBM").string() + above,
      (dir / "65536.png").string() + above,
      (dir / "7a.pbm").string() + no_number,
      (dir / "8.pbm").string() + ": skipped: not a regular file",
      (dir / "logo.png").string() + no_number,
  };
  EXPECT_EQ(load.warnings, expected);
}

TEST(BitmapFiles, TwoFilesOfOneNumberAreRefusedNamingBoth) {
  const std::vector<std::vector<std::string>> cases = {
      {"7.pbm", "7.png"}, {"007.pbm", "7.pbm"}, {"7.PNG", "7.png"}, {"007.pbm", "7.pbm", "7.png"}};
  for (const std::vector<std::string>& names : cases) {
    const fs::path dir = fresh_dir("vistrel-ambiguous-bitmaps");
    std::string listed;
    for (const std::string& name : names) {
      std::ofstream(dir / name) << "P1\n1 1\n1\n";
      listed += (listed.empty() ? "" : ", ") + (dir / name).string();
    }
    module::BitmapStore store;
    try {
      view::load_bitmaps(dir.string(), store);
      ADD_FAILURE() << listed << " loaded";
    } catch (const view::ImageError& error) {
      EXPECT_EQ(std::string(error.what()), dir.string() + ": bitmap 7 is in more than one file: " + listed);
    }
    EXPECT_TRUE(store.empty());
  }
}

}  // namespace
}  // namespace vistrel::test
