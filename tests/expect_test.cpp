// The checks a CI job runs with vistrel-sim: the screen against an expected
// picture dot for dot, texts that must be drawn and texts that must not, and
// an exit status for each outcome.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "cli/text_watch.h"
#include "support/command.h"
#include "support/test_rig.h"
#include "view/image_files.h"
#include "view/panel_picture.h"
#include "view/panel_png.h"

namespace vistrel::test {
namespace {

namespace fs = std::filesystem;

const fs::path& scratch() { return process_directory("vistrel-expect"); }

const std::string kDemo = test_image("Vistrel");

CommandResult sim(const std::string& arguments) { return run_sim(arguments, scratch()); }

// The demonstration's waveform, recorded once.
const std::string& demo_vcd() {
  static const std::string path = [] {
    EXPECT_EQ(sim("run " + kDemo + " --vcd demo.vcd").status, 0);
    return (scratch() / "demo.vcd").string();
  }();
  return path;
}

void expect_cases(const std::vector<CommandCase>& cases) { expect_command_cases(cases, scratch()); }

// The README's table: each outcome has its own status, and when several
// apply a fault comes first, then a failed check, then a run that did not
// reach the idle loop.
TEST(ExitStatus, EachOutcomeHasItsOwnStatus) {
  std::ofstream(scratch() / "cut.sr", std::ios::binary) << "PK\x03\x04 cut short";
  std::ofstream(scratch() / "rows.csv") << "Time [s],SCL,SDA\n0,1,1\n0.1,0,1\n0.2,1,1\n";
  expect_cases({
      {"run: idle, no fault", "run " + kDemo, 0, {"the firmware is idle"}},
      {"decode: the waveform ended, no fault", "decode " + demo_vcd(), 0, {"6 frames, 126 bytes"}},
      {"run: a frame the module noted", "run " + test_image("Misbehave_refused_frames"), 1, {"no bitmap 7 is stored"}},
      {"run: a firmware fault", "run " + test_image("Misbehave_undefined"), 1, {"UNDEFINSTR"}},
      {"decode: bad input", "decode cut.sr", 2, {"cut.sr: cannot read the sigrok session archive"}},
      {"decode: more samples than the budget",
       "decode rows.csv --max-samples 2",
       2,
       {"rows.csv: more than 2 samples, the budget of --max-samples"}},
      {"run: bad option", "run " + kDemo + " --update-expected", 2, {"--update-expected requires --expect-png"}},
      {"run: not idle at the time limit", "run " + kDemo + " --until 500", 3, {"time limit reached"}},
      {"run: a check failed", "run " + kDemo + " --expect-text Hello", 4, {"--expect-text 'Hello' was not drawn"}},
      {"decode: a check failed", "decode " + demo_vcd() + " --fail-text Fonts", 4, {"--fail-text 'Fonts' was drawn"}},
      {"a fault before a failed check",
       "run " + test_image("Misbehave_refused_frames") + " --expect-text Hello",
       1,
       {}},
      {"a failed check before a run not idle", "run " + kDemo + " --until 500 --expect-text Hello", 4, {}},
  });
}

// ---- The picture ------------------------------------------------------------

// A picture the PNG view writes, at any scale and brightness, reads back as
// the dots it shows; so does the one-pixel-a-dot form of golden pictures.
TEST(ExpectPng, ThePanelViewsPicturesReadBackDotForDot) {
  module::Panel panel;
  for (int y = 0; y < module::Panel::kHeight; ++y)
    for (int x = 0; x < module::Panel::kWidth; ++x) panel.set(x, y, (x * 7 + y * 3) % 5 < 2);
  for (const int scale : {1, 2, 3, 4, 9, 32})
    for (const int brightness : {0, 255}) {
      SCOPED_TRACE(std::to_string(scale) + " " + std::to_string(brightness));
      EXPECT_EQ(view::dots_of_picture(view::render_panel(panel, static_cast<std::uint8_t>(brightness), scale), "p"),
                panel);
    }
  EXPECT_EQ(view::dots_of_picture(view::render_dots(panel), "p"), panel);
  for (const auto& [width, height] : {std::pair{128, 63}, {256, 64}, {100, 50}, {0, 0}}) {
    view::RgbImage picture{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width * height * 3))};
    EXPECT_THROW(view::dots_of_picture(picture, "p"), view::ImageError) << width << " by " << height;
  }
}

TEST(ExpectPng, AMissingPictureFailsAndUpdatingWritesIt) {
  fs::remove(scratch() / "missing.png");
  expect_cases({{"missing",
                 "run " + kDemo + " --expect-png missing.png",
                 4,
                 {"--expect-png missing.png: no such file", "--update-expected writes it"}}});
  EXPECT_FALSE(fs::exists(scratch() / "missing.png"));
  EXPECT_FALSE(fs::exists(scratch() / "missing.diff.png"));

  fs::remove(scratch() / "screen.png");
  expect_cases({
      {"update",
       "run " + kDemo + " --expect-png screen.png --update-expected --scale 2",
       0,
       {"--update-expected: wrote screen.png"}},
      {"the same screen at another scale", "run " + kDemo + " --expect-png screen.png", 0, {}},
      {"decoded", "decode " + demo_vcd() + " --expect-png screen.png", 0, {}},
  });
  EXPECT_EQ(view::read_png((scratch() / "screen.png").string()).width, 2 * module::Panel::kWidth);
  EXPECT_FALSE(fs::exists(scratch() / "screen.diff.png"));
  fs::copy_file(std::string(VISTREL_GOLDEN_DIR) + "/demo_screen.png", scratch() / "golden.png",
                fs::copy_options::overwrite_existing);
  expect_cases({{"a golden picture, a pixel a dot", "run " + kDemo + " --expect-png golden.png", 0, {}}});
}

// A screen that differs: the difference picture shows each differing dot,
// red where only the expected picture is lit, green where only the panel is;
// once the check holds again, the difference picture goes. Updating makes the
// directory it writes into.
TEST(ExpectPng, AMismatchWritesTheDifferencePictureBesideTheExpectedOne) {
  fs::remove_all(scratch() / "expected");
  expect_cases({
      {"write the screen of the first three frames",
       "run " + kDemo + " --run-for 1054 --expect-png expected/early.png --update-expected --scale 3",
       0,
       {}},
      {"the whole screen",
       "run " + kDemo + " --expect-png expected/early.png",
       4,
       {"--expect-png expected/early.png: ", " dots differ (0 lit only in the picture, ",
        "expected/early.diff.png shows them"}},
  });
  const view::RgbImage expected = view::read_png((scratch() / "expected/early.png").string());
  const view::RgbImage diff = view::read_png((scratch() / "expected/early.diff.png").string());
  ASSERT_EQ(diff.width, expected.width);
  ASSERT_EQ(diff.height, expected.height);
  // compare with the screen the whole run shows
  ASSERT_EQ(sim("run " + kDemo + " --png whole.png --scale 3").status, 0);
  const module::Panel early = view::dots_of_picture(expected, "early"),
                      whole = view::dots_of_picture(view::read_png((scratch() / "whole.png").string()), "whole");
  int differing = 0;
  for (int y = 0; y < module::Panel::kHeight; ++y)
    for (int x = 0; x < module::Panel::kWidth; ++x) {
      const std::uint8_t* pixel = &diff.rgb[static_cast<std::size_t>((3 * y * diff.width + 3 * x) * 3)];
      EXPECT_EQ(pixel[0] != 0, early.dot(x, y)) << x << ", " << y;
      EXPECT_EQ(pixel[1] != 0, whole.dot(x, y)) << x << ", " << y;
      differing += early.dot(x, y) != whole.dot(x, y);
    }
  EXPECT_GT(differing, 100);
  expect_cases(
      {{"count",
        "run " + kDemo + " --expect-png expected/early.png",
        4,
        {": " + std::to_string(differing) + " dots differ"}},
       {"updated to the whole screen", "run " + kDemo + " --expect-png expected/early.png --update-expected", 0, {}},
       {"holds again", "run " + kDemo + " --expect-png expected/early.png", 0, {}}});
  EXPECT_FALSE(fs::exists(scratch() / "expected/early.diff.png"));
}

// A golden picture is the screen of a passing run: a run that faults, fails
// another check or stops short of its idle loop writes none, nor the
// directories made for it, and leaves one there as it was.
TEST(ExpectPng, UpdatingWritesNothingFromARunThatDoesNotPass) {
  fs::remove_all(scratch() / "made");
  fs::create_directories(scratch() / "kept");
  std::ofstream(scratch() / "kept/screen.png") << "the earlier picture";
  const struct {
    const char* name;
    std::string arguments;
    int status;
    const char* said;
  } cases[] = {
      {"a frame the module refused", "run " + test_image("Misbehave_refused_frames"), 1, "no bitmap 7 is stored"},
      {"another check failed", "run " + kDemo + " --expect-text Hello", 4, "--expect-text 'Hello' was not drawn"},
      {"a serial check failed", "run " + kDemo + " --expect-serial up", 4, "--expect-serial 'up' was not sent"},
      {"stopped before the idle loop", "run " + kDemo + " --until 500", 4, "time limit reached"},
      {"decode: a check failed", "decode " + demo_vcd() + " --fail-text Fonts", 4, "--fail-text 'Fonts' was drawn"},
  };
  for (const auto& c : cases)
    for (const char* picture : {"made/deeper/screen.png", "kept/screen.png"}) {
      SCOPED_TRACE(std::string(c.name) + ", " + picture);
      const CommandResult run = sim(c.arguments + " --expect-png " + picture + " --update-expected");
      EXPECT_EQ(run.status, c.status) << run.errors;
      EXPECT_NE((run.output + run.errors).find(c.said), std::string::npos) << run.errors;
      EXPECT_NE(run.errors.find(std::string("--update-expected: ") + picture + " not written: the run did not pass"),
                std::string::npos)
          << run.errors;
      EXPECT_EQ(run.errors.find("wrote"), std::string::npos) << run.errors;
      EXPECT_FALSE(fs::exists(scratch() / "made"));
      std::ifstream kept(scratch() / "kept/screen.png");
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "the earlier picture");
      EXPECT_EQ(std::distance(fs::directory_iterator(scratch() / "kept"), fs::directory_iterator()), 1);
    }
}

TEST(ExpectPng, APictureThatIsNoPanelOrClashesWithAnOutputIsBadInput) {
  view::write_png((scratch() / "small.png").string(), view::RgbImage{10, 10, std::vector<std::uint8_t>(300)});
  std::ofstream(scratch() / "text.png") << "not a picture";
  expect_cases({
      {"the wrong size",
       "run " + kDemo + " --expect-png small.png",
       2,
       {"small.png: the picture is 10 by 10 pixels, not the panel's 128 by 64 dots"}},
      {"no PNG", "run " + kDemo + " --expect-png text.png", 2, {"text.png: cannot read the PNG file"}},
      {"the PNG written",
       "run " + kDemo + " --expect-png small.png --png small.png",
       2,
       {"--png small.png is --expect-png small.png: an output may not overwrite an input"}},
      {"the difference picture written",
       "run " + kDemo + " --expect-png small.png --png small.diff.png",
       2,
       {"the difference picture small.diff.png and --png small.diff.png are one file"}},
  });
}

// ---- The serial lines -------------------------------------------------------

// A text never sent: the message shows what the USART sent last, the newest
// bytes whole, where the text would have been.
TEST(ExpectSerial, AMissingTextShowsTheLastBytesSent) {
  expect_cases({
      {"many lines: their tail",
       "run " + test_image("Clock") + " --expect-serial 'up 00:00:99'",
       4,
       {"--expect-serial 'up 00:00:99' was not sent; of the 171 bytes sent, USART1 last sent '...",
        "0:11\\x0D\\x0Aup 00:00:12\\x0D\\x0A'\n"}},
      {"one line: all of it",
       "run " + test_image("Peripherals_usart_interrupts") + " --no-module --expect-serial Hello",
       4,
       {"USART1 sent 'Interrupts!\\x0D\\x0A'\n"}},
  });
}

// ---- The text ---------------------------------------------------------------

TEST(ExpectText, TextsDrawnAreFoundInTheOrderDrawnGb2312AsItsCharacters) {
  expect_cases({
      {"GB2312 text", "run " + kDemo + " --expect-text 中文显示", 0, {}},
      {"several, one across two frames",
       "run " + kDemo + " --expect-text '16*16  中文' --expect-text '显示12*12' --expect-text 'Fonts 1234A'",
       0,
       {}},
      {"decoded", "decode " + demo_vcd() + " --expect-text 'Fonts 123456ABCD5*7'", 0, {}},
      {"one of several missing",
       "run " + kDemo + " --expect-text 中文显示 --expect-text 中文顯示 --expect-text 'ABCD  Fonts'",
       4,
       {"--expect-text '中文顯示' was not drawn; of the 85 characters drawn, the last: '",
        "--expect-text 'ABCD  Fonts' was not drawn"}},
      {"not UTF-8",
       "run " + kDemo + " --expect-text \"$(printf '\\377')\"",
       2,
       {"--expect-text '\\xFF': not UTF-8 text"}},
      {"empty", "run " + kDemo + " --fail-text ''", 2, {"--fail-text '': no character to look for"}},
  });
  EXPECT_EQ(sim("run " + kDemo + " --expect-text 中文显示 --expect-text 中文顯示").errors.find("'中文显示'"),
            std::string::npos);
}

// A forbidden text stops the command at the frame that draws it: nothing
// after it reaches the log or the screen.
TEST(ExpectText, AForbiddenTextStopsTheCommandWhereItIsDrawn) {
  expect_cases({
      {"run",
       "run " + kDemo + " --fail-text '8*16' --frames run.txt --png run.png",
       4,
       {"4 frames, 72 bytes; stopped at 1076.", "--fail-text '8*16' was drawn by the frame at 1055.351 ms"}},
      {"decode",
       "decode " + demo_vcd() + " --fail-text '8*16' --frames decode.txt --png decode.png",
       4,
       {"4 frames, 72 bytes", "--fail-text '8*16' was drawn by the frame at 1055.351 ms"}},
      {"never drawn: the run as without it",
       "run " + kDemo + " --fail-text 'Error' --frames whole.txt",
       0,
       {"6 frames, 126 bytes", "the firmware is idle"}},
  });
  auto lines = [](const char* name) {
    std::ifstream in(scratch() / name);
    std::vector<std::string> all;
    for (std::string line; std::getline(in, line);) all.push_back(line);
    return all;
  };
  const std::vector<std::string> whole = lines("whole.txt");
  ASSERT_EQ(whole.size(), 7u);
  EXPECT_EQ(lines("run.txt"), std::vector<std::string>(whole.begin(), whole.begin() + 5));
  EXPECT_EQ(lines("decode.txt"), lines("run.txt"));
  const module::Panel run = view::dots_of_picture(view::read_png((scratch() / "run.png").string()), "run");
  for (int x = 0; x < module::Panel::kWidth; ++x) EXPECT_FALSE(run.dot(x, 50)) << "the 6*12 line is drawn";
  EXPECT_EQ(view::dots_of_picture(view::read_png((scratch() / "decode.png").string()), "decode"), run);
}

// What the module reports drawing: ASCII and GB2312 as their characters, a
// byte that is no character as the box it draws, line controls not at all,
// and nothing of a frame it refuses.
TEST(ExpectText, TheModuleReportsEachCharacterItDraws) {
  struct Drawn : module::TextSink {
    std::u32string text;
    void drawn(char32_t character) override { text += character; }
  } drawn;
  module::Module module(test_fonts(), module::Timing{}, nullptr);
  module.set_text_sink(&drawn);
  module.frame({0, 0, {0x00, 0x28, 'A', 0xD6, 0xD0, 0x01, '\r', '\n', 'b', 0x00}});
  module.frame({0, 0, {0x00, 0x24, 'z'}});               // no terminator: refused
  module.frame({0, 0, {0x00, 0x24, 0xD6, 0xD0, 0x00}});  // no GB2312 in the 5x7 font
  EXPECT_EQ(drawn.text, U"A\u4E2D\uFFFDb\uFFFD\uFFFD");
}

// Texts longer than what a message shows, found after many characters, and
// found again where they overlap themselves.
TEST(ExpectText, TheWatchFindsTextsOfAnyLengthAnywhereInTheDrawing) {
  const std::string long_text(100, 'a');
  cli::TextWatch watch({long_text + "b", "aab", "ba"}, {"bb"});
  for (int i = 0; i < 1000; ++i) watch.drawn(U'a');
  watch.drawn(U'b');
  EXPECT_EQ(watch.missing(), std::vector<std::string>{"ba"});
  EXPECT_EQ(watch.forbidden_drawn(), nullptr);
  watch.drawn(U'b');
  ASSERT_NE(watch.forbidden_drawn(), nullptr);
  EXPECT_EQ(*watch.forbidden_drawn(), "bb");
  EXPECT_EQ(watch.count(), 1002u);
  EXPECT_EQ(watch.last_drawn(), std::string(38, 'a') + "bb");
}

}  // namespace
}  // namespace vistrel::test
