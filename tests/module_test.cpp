// The simulated module on frames made here: its commands, its screen state,
// its BUSY, and what it does with frames it cannot take.
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>

#include "link/frame_decoder.h"
#include "support/test_rig.h"
#include "support/waveform.h"

namespace vistrel::test {
namespace {

using board::millis;
using module::Panel;

// A module fed frames directly, with its log and BUSY line.
struct ModuleFixture {
  link::BusyLine busy;
  Recording log;
  module::Module module{test_fonts(), module::Timing{}, &busy};
  Picoseconds now = millis(1000);
  Picoseconds last_end = 0;  // the stop condition of the last frame sent

  ModuleFixture() { module.set_log(&log); }
  void send(const Bytes& bytes) {
    last_end = now + micros(1000);
    module.frame({now, last_end, bytes});
    now += millis(100);
  }
  const Panel& picture() const { return module.state().picture; }
};

Bytes text_frame(std::uint8_t code, const std::string& text, std::uint8_t address = 0) {
  Bytes frame;
  frame.push_back(address);
  frame.push_back(code);
  for (const char c : text) frame.push_back(static_cast<std::uint8_t>(c));
  frame.push_back(0x00);
  return frame;
}

TEST(Module, RefusedFramesAreNotedAndLeaveThePictureAsItWas) {
  const std::vector<std::pair<Bytes, const char*>> cases = {
      {{0x00, 0x22}, "unknown command code 0x22: ignored (00 22)"},
      {{0x00, 0x13}, "brightness takes 2 bytes after the address, the frame has 1: ignored (00 13)"},
      {{0x00, 0x30, 0x01, 0x02, 0x03}, "pixel takes 3 bytes after the address, the frame has 4"},
      {{0x00, 0x24, 0x41, 0x42}, "text without its terminator before the stop: ignored (00 24 41 42)"},
      {{0x00, 0x24, 0x41, 0x00, 0x42, 0x00}, "bytes after the terminator of a text"},
      {{0x00, 0x20, 0x01, 0x02, 0x30, 0x41, 0x00}, "position prefix 0x20 before code 0x30"},
      {{0x00, 0x29, 0x01, 0x02, 0x24, 0x41, 0x00}, "position prefix 0x29 before code 0x24"},
      {{0x05, 0x10}, "frame for module address 5, not this module's 0: ignored"},
      {{0x00}, "frame with an address and no command"},
      {{}, "frame without bytes: ignored"},
  };
  for (const auto& [bytes, note] : cases) {
    SCOPED_TRACE(note);
    ModuleFixture m;
    m.send(text_frame(0x24, "Hi"));
    const Panel before = m.picture();
    const module::Cursor cursor = m.module.state().cursor;
    m.send(bytes);
    // taken in all the same: BUSY for the frame time
    EXPECT_TRUE(m.busy.level(m.last_end));
    EXPECT_TRUE(m.busy.level(m.last_end + module::Timing{}.frame - 1));
    EXPECT_FALSE(m.busy.level(m.last_end + module::Timing{}.frame));
    EXPECT_EQ(m.picture(), before);
    EXPECT_EQ(m.module.state().cursor.x, cursor.x);
    ASSERT_EQ(m.log.notes.size(), 1u);
    EXPECT_NE(m.log.notes[0].what.find(note), std::string::npos) << m.log.notes[0].what;
    m.send(text_frame(0x24, "!"));  // and the module goes on
    EXPECT_NE(m.picture(), before);
  }
}

TEST(Module, MalformedWaveformsAreLoggedAndTheModuleKeepsWorking) {
  Waveform w(micros(50));
  w.data(true).wait();
  w.start().byte(0x00).byte(0x24).bits(0x80, 1).clock(true).wait().data(false).wait().clock(false).wait();  // cut
  w.byte(0x00).byte(0x10).stop();                                                 // a clear in the new frame
  w.data(false).wait().clock(true).wait().data(true).wait().clock(false).wait();  // stray stop
  w.start().byte(0x00).byte(0x24).byte(0x41).stop();                              // no terminator
  w.start().byte(0x00).byte(0x24).byte(0x41).byte(0x00).stop();                   // "A"

  // as for a recorded waveform: the module listens and drives no BUSY
  Recording log;
  module::Module listener(test_fonts(), module::Timing{}, nullptr);
  listener.set_log(&log);
  link::FrameFanout frames;
  frames.add(log);
  frames.add(listener);
  link::FrameDecoder decoder(frames);
  w.play(decoder);
  decoder.finish(w.now());

  EXPECT_EQ(log.faults.size(), 2u);   // the start inside a frame, and its lost byte
  EXPECT_EQ(log.notices.size(), 1u);  // the stray stop
  ASSERT_EQ(log.notes.size(), 2u);    // the cut frame and the one without terminator
  EXPECT_EQ(log.notes[0].what, "text without its terminator before the stop: ignored (00 24)");
  EXPECT_EQ(log.notes[1].what, "text without its terminator before the stop: ignored (00 24 41)");
  EXPECT_GT(listener.state().picture.lit(), 0u);  // the last frame drew its A
}

TEST(Module, ScreenControlCursorAndSpacing) {
  ModuleFixture m;
  m.send({0x00, 0x13, 0x40});
  EXPECT_EQ(m.module.state().brightness, 0x40);

  m.send(text_frame(0x25, "AA"));  // 6x12: cells 6 wide
  EXPECT_EQ(m.module.state().cursor.x, 12);
  m.send({0x00, 0x21, 0x02, 0x03});  // spacing: 2 between characters, 3 between lines
  m.send(text_frame(0x25, "A"));
  EXPECT_EQ(m.module.state().cursor.x, 12 + 6 + 2);

  m.send({0x00, 0x12});  // display off: the picture stays, nothing is shown
  EXPECT_GT(m.picture().lit(), 0u);
  EXPECT_EQ(m.module.shown().lit(), 0u);
  m.send({0x00, 0x11});
  EXPECT_EQ(m.module.shown(), m.picture());

  m.send({0x00, 0x10});  // clear: picture and cursors, not spacing or brightness
  EXPECT_EQ(m.picture().lit(), 0u);
  EXPECT_EQ(m.module.state().cursor.x, 0);
  EXPECT_EQ(m.module.state().x_spacing, 2);

  m.module.bitmaps()[3] = module::Bitmap{1, 1, {true}};
  m.send({0x00, 0x01});  // reset: all back to power-on, the stored bitmaps kept
  EXPECT_EQ(m.module.state().brightness, 255);
  EXPECT_EQ(m.module.state().x_spacing, 0);
  EXPECT_EQ(m.module.bitmaps().count(3), 1u);
}

TEST(Module, TextWrapsAtThePanelEdgeAndFollowsLineControls) {
  ModuleFixture m;
  m.send({0x00, 0x21, 0x00, 0x02});
  m.send(text_frame(0x25, std::string(22, 'A')));  // 21 cells of 6 fit in 128
  EXPECT_EQ(m.module.state().cursor.x, 6);
  EXPECT_EQ(m.module.state().cursor.y, 12 + 2);
  m.send(text_frame(0x24, "A\rB\nC"));
  EXPECT_EQ(m.module.state().cursor.x, 5);
  EXPECT_EQ(m.module.state().cursor.y, 12 + 2 + 7 + 2);
}

// Line after line below the panel, more than an int of dots would hold: the
// text stays below the panel, and the cursor command brings it back.
TEST(Module, TextCursorStopsFarBelowThePanel) {
  ModuleFixture m;
  m.send({0x00, 0x21, 0x00, 0xFF});  // 16 + 255 dots a line
  const Bytes line_feeds = text_frame(0x28, std::string(1 << 20, '\n'));
  for (int i = 0; i < 8; ++i) m.send(line_feeds);  // 8 Mi lines
  EXPECT_GE(m.module.state().cursor.y, Panel::kHeight);
  m.send(text_frame(0x28, "A\n\rA"));
  EXPECT_EQ(m.picture().lit(), 0u);
  m.send({0x00, 0x20, 0x00, 0x00});
  m.send(text_frame(0x28, "A"));
  EXPECT_GT(m.picture().lit(), 0u);
}

TEST(Module, PVariantsHaveTheirOwnCursorAndSpacingAndAdvanceByInk) {
  ModuleFixture m;
  m.send({0x00, 0x29, 0x00, 0x30});  // cursor_p
  m.send({0x00, 0x2A, 0x01});        // x_spacing_p
  m.send(text_frame(0x2D, "ii"));
  EXPECT_EQ(m.module.state().cursor.x, 0);  // the plain cursor did not move
  const int p_advance = m.module.state().cursor_p.x;
  EXPECT_LT(p_advance, 2 * (5 + 1));  // narrower than two 5x7 cells and the spacing
  EXPECT_GT(p_advance, 0);
  EXPECT_EQ(m.module.state().x_spacing, 0);
}

TEST(Module, FiguresAndInversions) {
  struct Case {
    const char* name;
    Bytes frame;
    int lit;
  };
  const std::vector<Case> cases = {
      {"pixel", {0x00, 0x30, 5, 7}, 1},
      {"line, both ends included", {0x00, 0x32, 0, 0, 9, 0}, 10},
      {"rectangle outline, corners reversed", {0x00, 0x34, 9, 4, 0, 0}, 2 * 10 + 2 * 3},
      {"filled rectangle", {0x00, 0x36, 0, 0, 9, 4}, 50},
      {"circle of radius 0: its centre", {0x00, 0x38, 10, 10, 0}, 1},
      {"filled circle clipped at the corner", {0x00, 0x3A, 0, 0, 3}, 4 + 4 + 3 + 2},
      {"area inversion", {0x00, 0x3C, 0, 0, 3, 3}, 16},
      {"area inversion on the circle's code", {0x00, 0x38, 0, 0, 3, 3}, 16},
      {"rectangle beyond the panel", {0x00, 0x34, 120, 60, 200, 100}, 8 + 4 - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModuleFixture m;
    m.send(c.frame);
    EXPECT_TRUE(m.log.notes.empty());
    EXPECT_EQ(static_cast<int>(m.picture().lit()), c.lit);
  }
}

TEST(Module, DrawAndDeleteOfTheSameFigureLeaveNothing) {
  for (std::uint8_t draw = 0x30; draw <= 0x3A; draw += 2) {
    SCOPED_TRACE(testing::Message() << "code 0x" << std::hex << int{draw});
    ModuleFixture m;
    const Bytes params = draw == 0x30 ? Bytes{20, 20} : (draw >= 0x38) ? Bytes{30, 30, 12} : Bytes{3, 4, 60, 40};
    Bytes frame = {0x00, draw};
    frame.insert(frame.end(), params.begin(), params.end());
    m.send(frame);
    EXPECT_GT(m.picture().lit(), 0u);
    frame[1] = static_cast<std::uint8_t>(draw + 1);
    m.send(frame);
    EXPECT_EQ(m.picture().lit(), 0u);
  }
}

TEST(Module, BitmapsWholeAndInBlocks) {
  ModuleFixture m;
  module::Bitmap bitmap{4, 3, std::vector<bool>(12, true)};
  bitmap.dots[0] = false;
  m.module.bitmaps()[0x0102] = bitmap;

  m.send({0x00, 0x3D, 0x01, 0x02});  // whole, at the top left
  EXPECT_EQ(m.picture().lit(), 11u);
  EXPECT_FALSE(m.picture().dot(0, 0));

  m.send({0x00, 0x10});
  // n, x, y on the panel, px, py in the bitmap, w, h; the block is cut at the bitmap's edge
  m.send({0x00, 0x3E, 0x01, 0x02, 50, 20, 2, 1, 5, 5});
  EXPECT_EQ(m.picture().lit(), 4u);
  EXPECT_TRUE(m.picture().dot(50, 20));
  EXPECT_TRUE(m.picture().dot(51, 21));
  EXPECT_FALSE(m.picture().dot(52, 20));

  m.send({0x00, 0x3D, 0x00, 0x09});
  ASSERT_EQ(m.log.notes.size(), 1u);
  EXPECT_EQ(m.log.notes[0].what, "no bitmap 9 is stored: nothing drawn");
}

TEST(Module, HoldsBusyHighAtPowerOnAndForEachFramesWork) {
  module::Timing timing;
  timing.boot = millis(300);
  timing.frame = micros(100);
  timing.glyph = millis(1);
  link::BusyLine busy;
  module::Module module(test_fonts(), timing, &busy);
  EXPECT_TRUE(busy.level(millis(299)));
  EXPECT_FALSE(busy.level(millis(300)));

  const Picoseconds end = millis(1000);
  module.frame({end - millis(3), end, text_frame(0x24, "abc")});
  EXPECT_FALSE(busy.level(end - 1));
  EXPECT_TRUE(busy.level(end));
  EXPECT_TRUE(busy.level(end + micros(100) + millis(3) - 1));
  EXPECT_FALSE(busy.level(end + micros(100) + millis(3)));
}

// Work times that would pass the largest time stop there: BUSY stays high.
TEST(Module, WorkTimesDoNotWrapAround) {
  module::Timing timing;
  timing.glyph = std::numeric_limits<Picoseconds>::max() / 2;
  link::BusyLine busy;
  module::Module module(test_fonts(), timing, &busy);
  module.frame({millis(1000), millis(1001), text_frame(0x24, "abc")});
  EXPECT_TRUE(busy.level(std::numeric_limits<Picoseconds>::max() - 1));
}

// A font is loaded when a text first needs it: without its file, the rest of
// the module works, the text is noted, and the error names the file.
TEST(Module, LoadsEachFontWhenATextFirstNeedsIt) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "vistrel-only-5x7";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::filesystem::create_symlink(std::filesystem::path(module::FontSet::kDefaultDirectory) / "5x7.pcf.gz",
                                  dir / "5x7.pcf.gz");
  const module::FontSet fonts(dir.string());
  Recording log;
  link::BusyLine busy;
  module::Module module(fonts, module::Timing{}, &busy);
  module.set_log(&log);
  Picoseconds now = millis(1000);
  auto send = [&](const Bytes& bytes) {
    module.frame({now, now + millis(1), bytes});
    now += millis(100);
  };

  send({0x00, 0x30, 1, 1});
  send(text_frame(0x24, "A"));
  EXPECT_TRUE(log.notes.empty());
  EXPECT_NO_THROW(module.throw_font_error());
  const std::size_t lit = module.state().picture.lit();
  EXPECT_GT(lit, 1u);

  send(text_frame(0x25, "A"));
  ASSERT_EQ(log.notes.size(), 1u);
  const std::string file = (dir / "6x12.pcf.gz").string();
  EXPECT_EQ(log.notes[0].what, file + ": cannot load the bitmap font: text not drawn (00 25 41 00)");
  EXPECT_EQ(module.state().picture.lit(), lit);
  try {
    module.throw_font_error();
    ADD_FAILURE() << "no FontError";
  } catch (const module::FontError& error) {
    EXPECT_EQ(std::string(error.what()), file + ": cannot load the bitmap font");
  }
  std::filesystem::remove_all(dir);
}

TEST(Timing, ReadsTheTableAndRefusesWhatItCannotTake) {
  const module::Timing read = module::Timing::parse("glyph=2ms,dot=5us,bitmap_dot=0.25us,clear=1.5e3ns,boot=10s");
  EXPECT_EQ(read.glyph, millis(2));
  EXPECT_EQ(read.dot, micros(5));
  EXPECT_EQ(read.bitmap_dot, 250'000u);
  EXPECT_EQ(read.clear, micros(1) * 3 / 2);
  EXPECT_EQ(read.boot, module::Timing::kLongest);
  EXPECT_EQ(read.frame, module::Timing{}.frame);

  const std::vector<std::pair<std::string, std::string>> refused = {
      {"glyph=1e30s", "'glyph=1e30s' is longer than the 10 s"},
      {"boot=10.001s", "'boot=10.001s' is longer than the 10 s"},
      {"glyph=1e999us", "'glyph=1e999us' has no duration"},
      {"glyph=nanus", "'glyph=nanus' has no duration"},
      {"glyph=infms", "'glyph=infms' has no duration"},
      {"glyph=-1us", "'glyph=-1us' has no duration"},
      {"glyph=-0us", "'glyph=-0us' has no duration"},
      {"glyph=+1us", "'glyph=+1us' has no duration"},
      {"glyph= 1us", "'glyph= 1us' has no duration"},
      {"glyph=1 us", "'glyph=1 us' has no duration"},
      {"glyph=1usx", "'glyph=1usx' has no duration"},
      {"glyph=1", "'glyph=1' has no duration"},
      {"glyph=1e-30us", "'glyph=1e-30us' is shorter than a picosecond"},
      {"glyph=0x10us", "'glyph=0x10us' has no duration"},
      {"glyph=", "'glyph=' has no duration"},
      {"=1us", "'=1us' has no key"},
      {"size=1us", "'size=1us' has an unknown key"},
      {"glyph", "'glyph' is no key=duration pair"},
      {"glyph=1us,dot=1us,glyph=2us", "'glyph=2us' gives glyph a second time"},
      {"glyph=1us,,dot=1us", "an empty pair in 'glyph=1us,,dot=1us'"},
      {"glyph=1us,", "an empty pair in 'glyph=1us,'"},
  };
  for (const auto& [table, why] : refused) {
    SCOPED_TRACE(table);
    try {
      module::Timing::parse(table);
      ADD_FAILURE() << "taken";
    } catch (const std::invalid_argument& error) {
      EXPECT_NE(std::string(error.what()).find(why), std::string::npos) << error.what();
    }
  }
}

// The tables the build made hold what the faces render, glyph for glyph, at
// both ends of the code ranges and in each font.
TEST(Fonts, BuiltInGlyphsAreTheFacesGlyphs) {
  using Kind = module::Character::Kind;
  using module::FontSet;
  const FontSet faces(FontSet::kDefaultDirectory);
  struct Case {
    const module::Font& (FontSet::*font)() const;
    module::Character character;
  };
  const Case cases[] = {
      {&FontSet::five_by_seven, {Kind::Ascii, 'A', 0, U'A'}},
      {&FontSet::five_by_seven, {Kind::Ascii, ' ', 0, U' '}},
      {&FontSet::six_by_twelve, {Kind::Ascii, '~', 0, U'~'}},
      {&FontSet::eight_by_sixteen, {Kind::Ascii, 'g', 0, U'g'}},
      {&FontSet::twelve_dot, {Kind::Ascii, 'j', 0, U'j'}},
      {&FontSet::twelve_dot, {Kind::Wide, 0xD6, 0xD0, U'\u4E2D'}},
      {&FontSet::twelve_dot, {Kind::Wide, 0xA1, 0xA1, U'\u3000'}},
      {&FontSet::sixteen_dot, {Kind::Wide, 0xCA, 0xBE, U'\u793A'}},
      {&FontSet::sixteen_dot, {Kind::Wide, 0xB0, 0xA1, U'\u554A'}},
      {&FontSet::sixteen_dot, {Kind::Wide, 0xF7, 0xFE, U'\u9F44'}},
  };
  for (const Case& c : cases) {
    const module::Font& built_in = (FontSet::built_in().*c.font)();
    const module::Font& rendered = (faces.*c.font)();
    const module::Glyph* expected = rendered.glyph(c.character);
    const module::Glyph* glyph = built_in.glyph(c.character);
    ASSERT_TRUE(expected) << built_in.name() << " " << static_cast<int>(c.character.first);
    ASSERT_TRUE(glyph) << built_in.name() << " " << static_cast<int>(c.character.first);
    EXPECT_EQ(*glyph, *expected) << built_in.name() << " " << static_cast<int>(c.character.first);
    EXPECT_EQ(built_in.box(), rendered.box());
  }
}

TEST(Module, InvalidGb2312BytesAreBoxesAndCounted) {
  ModuleFixture m;
  m.send({0x00, 0x28, 0x41, 0xD6, 0x20, 0x80, 0xD6, 0xD0, 0x00});  // A, lone D6, space, 80, then 中
  ASSERT_EQ(m.log.notes.size(), 1u);
  EXPECT_EQ(m.log.notes[0].what, "2 bytes are no character of the 16-dot font, drawn as boxes: D6 80");
  const module::Glyph box = test_fonts().sixteen_dot().box();
  for (const int cell : {8, 24}) {
    for (int y = 0; y < box.height; ++y)
      for (int x = 0; x < box.width; ++x) EXPECT_EQ(m.picture().dot(cell + x, y), box.lit(x, y)) << cell;
  }
  const module::Glyph zhong = *test_fonts().sixteen_dot().glyph({module::Character::Kind::Wide, 0xD6, 0xD0, U'\u4E2D'});
  for (int y = 0; y < zhong.height; ++y)
    for (int x = 0; x < zhong.width; ++x) EXPECT_EQ(m.picture().dot(32 + x, y), zhong.lit(x, y));
  EXPECT_EQ(m.module.state().cursor.x, 4 * 8 + 16);
}

}  // namespace
}  // namespace vistrel::test
