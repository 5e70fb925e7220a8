// The real images on the emulated board with the simulated module: the
// pictures they paint, compared dot for dot with golden pictures.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/golden.h"
#include "support/test_rig.h"
#include "view/bitmap_files.h"

namespace vistrel::test {
namespace {

using board::millis;

std::string file_contents(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(Screen, DemonstrationScreen) {
  TestRig rig(VISTREL_ELF, {}, module::Timing{});
  EXPECT_EQ(rig.recording().frames.size(), 6u);
  EXPECT_TRUE(rig.recording().notes.empty()) << rig.recording().notes.front().what;
  expect_golden(rig.module().shown(), "demo_screen");

  // 中文显示 on the first line come out as the song font's glyphs, not as boxes
  const module::Font& font = test_fonts().sixteen_dot();
  const char32_t characters[4][3] = {
      {0xD6, 0xD0, U'\u4E2D'}, {0xCE, 0xC4, U'\u6587'}, {0xCF, 0xD4, U'\u663E'}, {0xCA, 0xBE, U'\u793A'}};
  for (int i = 0; i < 4; ++i) {
    const auto glyph = font.glyph({module::Character::Kind::Wide, static_cast<std::uint8_t>(characters[i][0]),
                                   static_cast<std::uint8_t>(characters[i][1]), characters[i][2]});
    ASSERT_TRUE(glyph) << i;
    EXPECT_NE(*glyph, font.box());
    const int left = 7 * 8 + 16 * i;  // after "16*16  "
    for (int y = 0; y < glyph->height; ++y)
      for (int x = 0; x < glyph->width; ++x)
        EXPECT_EQ(rig.module().shown().dot(left + x, y), glyph->lit(x, y)) << "character " << i;
  }
}

TEST(Screen, ASlowModuleHoldsOffEveryFrameAndThePictureIsTheSame) {
  module::Timing slow;
  slow.boot = millis(1500);
  slow.glyph = millis(5);
  TestRig rig(VISTREL_ELF, {}, slow);
  const auto& frames = rig.recording().frames;
  ASSERT_EQ(frames.size(), 6u);
  EXPECT_GE(frames[0].start, millis(1500));              // the firmware's own second is not enough
  const std::size_t glyphs[] = {0, 11, 16, 16, 21, 21};  // characters of each frame
  for (std::size_t i = 1; i < frames.size(); ++i)
    EXPECT_GE(frames[i].start, frames[i - 1].end + slow.frame + glyphs[i - 1] * slow.glyph) << "frame " << i;
  EXPECT_TRUE(rig.recording().notes.empty());
  expect_golden(rig.module().shown(), "demo_screen");
}

// Every figure drawn and deleted, inversions, text in all fonts and a bitmap
// block, from driver calls inside the test image.
TEST(Screen, DrawingScene) {
  TestRig rig(VISTREL_TEST_ELF, {}, module::Timing{});
  view::load_bitmaps(VISTREL_FIXTURES "/bitmaps", rig.module().bitmaps());
  auto text = [&](const std::string& s) {
    Bytes bytes(s.begin(), s.end());
    bytes.push_back(0);
    return rig.place(bytes);
  };
  const std::vector<std::pair<const char*, std::vector<std::uint32_t>>> calls = {
      {"draw_rectangle", {0, 127, 63, 0, 0}},
      {"draw_pixel", {0, 3, 3}},
      {"draw_pixel", {0, 5, 3}},
      {"delete_pixel", {0, 5, 3}},
      {"draw_line", {0, 2, 60, 40, 34}},
      {"draw_line", {0, 2, 34, 40, 60}},
      {"delete_line", {0, 2, 34, 20, 46}},
      {"draw_rectangle", {0, 44, 34, 60, 44}},
      {"delete_rectangle", {0, 44, 34, 60, 44}},
      {"draw_rectangle", {0, 60, 60, 44, 48}},
      {"draw_fill_rectangle", {0, 64, 34, 84, 60}},
      {"delete_fill_rectangle", {0, 68, 38, 80, 56}},
      {"draw_circle", {0, 100, 46, 12}},
      {"draw_circle", {0, 100, 46, 0}},
      {"draw_fill_circle", {0, 100, 46, 8}},
      {"delete_fill_circle", {0, 100, 46, 4}},
      {"delete_circle", {0, 100, 46, 6}},
      {"draw_circle", {0, 127, 0, 10}},
      {"print_string_5x7_xy", {0, 2, 2, text("5x7")}},
      {"print_string_6x12_xy", {0, 22, 2, text("6x12")}},
      {"print_string_8x16_xy_p", {0, 2, 12, text("Prop")}},
      {"print_U32_8x16_xy", {0, 40, 12, 305}},
      {"inversely_area", {0, 38, 11, 66, 28}},
      {"display_bmp_block", {0, 1, 0, 0, 70, 2, 32, 24}},
      {"display_bmp_block", {0, 1, 8, 8, 104, 4, 16, 8}},
      {"display_bmp", {0, 2}},
  };
  for (const auto& [function, args] : calls) {
    SCOPED_TRACE(function);
    rig.call(function, args, millis(500));
  }
  ASSERT_EQ(rig.recording().notes.size(), 1u);
  EXPECT_EQ(rig.recording().notes[0].what, "no bitmap 2 is stored: nothing drawn");
  expect_golden(rig.module().shown(), "drawing_scene");
}

// A waveform recorded by `run` decodes and renders to the same frames and
// picture; the decoder does not need the emulator.
TEST(Screen, DecodingARecordedWaveformGivesTheSameFramesAndPicture) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "vistrel-decode-test";
  std::filesystem::create_directories(dir);
  auto path = [&](const char* name) { return (dir / name).string(); };
  const std::string sim = VISTREL_SIM;
  ASSERT_EQ(std::system((sim + " run " VISTREL_ELF " --vcd " + path("link.vcd") + " --frames " + path("run.txt") +
                         " --png " + path("run.png") + " > /dev/null 2>&1")
                            .c_str()),
            0);
  ASSERT_EQ(std::system((sim + " decode " + path("link.vcd") + " --frames " + path("decode.txt") + " --png " +
                         path("decode.png") + " > /dev/null 2>&1")
                            .c_str()),
            0);
  EXPECT_EQ(file_contents(path("decode.txt")), file_contents(path("run.txt")));
  EXPECT_EQ(file_contents(path("decode.png")), file_contents(path("run.png")));
  EXPECT_FALSE(file_contents(path("run.png")).empty());
}

// The fonts are loaded inside the run, when the first text needs them: a
// missing font file still ends the command with an error naming it.
TEST(Screen, AMissingFontFileEndsTheRunWithAnErrorNamingIt) {
  const std::string errors = (std::filesystem::temp_directory_path() / "vistrel-missing-font.txt").string();
  const int status = std::system((std::string(VISTREL_SIM) + " run " VISTREL_ELF " --fonts /nonexistent > /dev/null 2> " +
                                  errors)
                                     .c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_NE(file_contents(errors).find("vistrel-sim: /nonexistent/8x16.pcf.gz: cannot load the bitmap font"),
            std::string::npos)
      << file_contents(errors);
}

}  // namespace
}  // namespace vistrel::test
