/*
 * Plays the display module's part: each frame changes the screen state and yields the time the
 * work takes, for which BUSY is held high. Control runs from frame() through take(), which checks
 * and strips the address, to execute(), which picks the command; text, figures and bitmaps then
 * draw into state_.picture. An empty optional means the frame was refused, and it still costs the
 * basic frame time. Refusals are reported through note(), which relies on current_ having been set
 * by frame().
 */
#include "module.h"

#include <algorithm>
#include <cstdio>

#include "drawing.h"

namespace vistrel::module {

namespace {

// Command codes
constexpr std::uint8_t RESET = 0x01, CLEAR = 0x10, DISPLAY_ON = 0x11, DISPLAY_OFF = 0x12, BRIGHTNESS = 0x13;
constexpr std::uint8_t CURSOR = 0x20, SPACING = 0x21, CURSOR_P = 0x29, X_SPACING_P = 0x2A;
constexpr std::uint8_t TEXT_5X7 = 0x24, TEXT_6X12 = 0x25, TEXT_8X16 = 0x26, TEXT_12 = 0x27, TEXT_16 = 0x28;
constexpr std::uint8_t TEXT_8X16_P = 0x2B, TEXT_16_P = 0x2C, TEXT_5X7_P = 0x2D;
constexpr std::uint8_t FIGURES_FIRST = 0x30, FIGURES_LAST = 0x3B, DRAW_CIRCLE = 0x38;
constexpr std::uint8_t INVERT_AREA = 0x3C, BITMAP = 0x3D, BITMAP_BLOCK = 0x3E;

// Both tests rely on the codes being contiguous: 0x24 to 0x28 for plain text and 0x2B to 0x2D for
// the p-variants. The cursor and spacing codes 0x29 and 0x2A lie between the two ranges.
bool plain_text(std::uint8_t code) { return code >= TEXT_5X7 && code <= TEXT_16; }
bool p_text(std::uint8_t code) { return code >= TEXT_8X16_P && code <= TEXT_5X7_P; }

// Far below the panel, where nothing is drawn anyway, the text cursor stops
// moving down, so that no number of lines can overflow it.
constexpr int kFarBelow = 1 << 16;

// Starts again at column 0. From y = 65530 a line of 16 would give 65546 and is held at 65536.
Cursor next_line(const Cursor& cursor, int line) { return {0, std::min(cursor.y + line, kFarBelow)}; }

// The font of a text code, plain or p-variant.
const Font& font_for(const FontSet& fonts, std::uint8_t code) {
  switch (code) {
    case TEXT_5X7:
    case TEXT_5X7_P:
      return fonts.five_by_seven();
    case TEXT_6X12:
      return fonts.six_by_twelve();
    case TEXT_8X16:
    case TEXT_8X16_P:
      return fonts.eight_by_sixteen();
    case TEXT_12:
      return fonts.twelve_dot();
    case TEXT_16:
    case TEXT_16_P:
    default:
      return fonts.sixteen_dot();
  }
}

}  // namespace

Module::Module(const FontSet& fonts, Timing timing, link::BusyLine* busy, std::uint8_t address, Picoseconds power_on)
    : fonts_(fonts), timing_(timing), busy_(busy), address_(address) {
  // The module counts as busy from power-on until the boot time has passed, even when no BUSY line
  // is attached.
  busy_until_ = plus(power_on, timing_.boot);
  if (busy_) busy_->hold_high(power_on, busy_until_);
}

void Module::note(std::string what) {
  // Entries carry the start time of the frame being handled, so this may be called only while
  // frame() is running.
  if (log_) log_->note({current_->start, std::move(what)});
}

void Module::frame(const link::Frame& frame) {
  // Only a pointer is kept, so the frame has to live until this call returns.
  current_ = &frame;
  if (busy_ && frame.start < busy_until_) note("frame began while BUSY was high: the module was still busy");
  // every frame is taken in, whatever the module makes of it
  const Picoseconds work = plus(timing_.frame, take(frame.bytes).value_or(0));
  // Work queues behind what is still pending. If the module is busy until 100 and a frame ends at
  // 80 with 30 of work, it is busy until 130; had it been idle since 50, it would be busy until
  // 110. The picture itself has already changed in take().
  busy_until_ = plus(std::max(busy_until_, frame.end), work);
  if (busy_) busy_->hold_high(frame.end, busy_until_);
}

void Module::throw_font_error() const {
  // Raises the first font failure kept by font_of(), which text() itself only notes; does nothing
  // if no font failed.
  if (font_error_) throw FontError(*font_error_);
}

std::optional<Picoseconds> Module::take(const std::vector<std::uint8_t>& bytes) {
  if (bytes.empty()) {
    note("frame without bytes: ignored");
    return std::nullopt;
  }
  if (bytes.front() != address_) {
    char text[96];
    std::snprintf(text, sizeof text, "frame for module address %u, not this module's %u: ignored", bytes.front(),
                  address_);
    note(text);
    return std::nullopt;
  }
  // From here on, index 0 is the command code and the address is gone, which is the numbering the
  // length checks use.
  const std::vector<std::uint8_t> command(bytes.begin() + 1, bytes.end());
  if (command.empty()) {
    note("frame with an address and no command: ignored");
    return std::nullopt;
  }
  return execute(command);
}

bool Module::length_is(const std::vector<std::uint8_t>& command, std::size_t wanted, const char* what) {
  // The wanted length includes the command code, so a command with one parameter needs 2. A
  // mismatch is noted here, and the caller only has to return.
  if (command.size() == wanted) return true;
  char text[160];
  std::snprintf(text, sizeof text, "%s takes %zu bytes after the address, the frame has %zu: ignored (%s)", what,
                wanted, command.size(), link::hex_bytes(current_->bytes).c_str());
  note(text);
  return false;
}

std::optional<Picoseconds> Module::execute(const std::vector<std::uint8_t>& command) {
  const std::uint8_t code = command[0];
  // The cursor codes are handled first because their frames may carry a whole text command after
  // the position.
  if (code == CURSOR || code == CURSOR_P) return positioned(command);
  if (plain_text(code) || p_text(code)) return text(code, {command.begin() + 1, command.end()});
  if ((code >= FIGURES_FIRST && code <= FIGURES_LAST) || code == INVERT_AREA) return figure(command);
  switch (code) {
    case RESET:
      if (!length_is(command, 1, "reset")) return std::nullopt;
      // Puts the whole screen state back to its defaults, while stored bitmaps and any kept font
      // error remain.
      power_up();
      return timing_.boot;
    case CLEAR:
      if (!length_is(command, 1, "clear")) return std::nullopt;
      state_.picture.clear();
      // Both cursors go back to their default position; spacing, brightness and the on/off state
      // are kept.
      state_.cursor = state_.cursor_p = Cursor{};
      return timing_.clear;
    case DISPLAY_ON:
    case DISPLAY_OFF:
      if (!length_is(command, 1, code == DISPLAY_ON ? "display_on" : "display_off")) return std::nullopt;
      state_.on = code == DISPLAY_ON;
      // Zero means the command was carried out at no cost beyond the frame time, unlike an empty
      // optional, which means it was refused.
      return 0;
    case BRIGHTNESS:
      if (!length_is(command, 2, "brightness")) return std::nullopt;
      state_.brightness = command[1];
      return 0;
    case SPACING:
      if (!length_is(command, 3, "spacing")) return std::nullopt;
      state_.x_spacing = command[1];
      state_.y_spacing = command[2];
      return 0;
    case X_SPACING_P:
      if (!length_is(command, 2, "x_spacing_p")) return std::nullopt;
      state_.x_spacing_p = command[1];
      return 0;
    case BITMAP:
      if (!length_is(command, 3, "display_bmp")) return std::nullopt;
      // The bitmap number arrives high byte first: 0x01 0x02 is bitmap 258.
      return bitmap(static_cast<std::uint16_t>(command[1] << 8 | command[2]), 0, 0, 0, 0, Panel::kWidth,
                    Panel::kHeight);
    case BITMAP_BLOCK:  // n, then x, y on the panel, px, py in the bitmap, w, h
      if (!length_is(command, 9, "display_bmp_block")) return std::nullopt;
      return bitmap(static_cast<std::uint16_t>(command[1] << 8 | command[2]), command[3], command[4], command[5],
                    command[6], command[7], command[8]);
    default: {
      char text[128];
      std::snprintf(text, sizeof text, "unknown command code 0x%02X: ignored (%s)", code,
                    link::hex_bytes(current_->bytes).c_str());
      note(text);
      return std::nullopt;
    }
  }
}

// The cursor commands, and the position prefix that opens a positioned text
// frame: 0x20 for plain text, 0x29 for the p-variants.
std::optional<Picoseconds> Module::positioned(const std::vector<std::uint8_t>& command) {
  const bool p = command[0] == CURSOR_P;
  if (command.size() < 3) {
    // Called only for its note, since the length is already known to be too short.
    length_is(command, 3, p ? "cursor_p" : "cursor");
    return std::nullopt;
  }
  Cursor& cursor = p ? state_.cursor_p : state_.cursor;
  // Exactly three bytes move the cursor and draw nothing. With more, the fourth byte must be a
  // text code of the same kind as the prefix, because the two kinds use separate cursors.
  if (command.size() == 3) {
    cursor = {command[1], command[2]};
    return 0;
  }
  const std::uint8_t code = command[3];
  if (!(p ? p_text(code) : plain_text(code))) {
    char text[128];
    std::snprintf(text, sizeof text, "position prefix 0x%02X before code 0x%02X, which is no text of its kind: ignored",
                  command[0], code);
    note(text);
    return std::nullopt;
  }
  const Cursor saved = cursor;
  // text() takes its starting point from the state, so the position has to be in place before the
  // call.
  cursor = {command[1], command[2]};
  const auto work = text(code, {command.begin() + 4, command.end()});
  if (!work) cursor = saved;  // a text frame refused changes nothing
  return work;
}

std::optional<Picoseconds> Module::text(std::uint8_t code, const std::vector<std::uint8_t>& payload) {
  // The first zero byte must also be the last byte of the payload. A lone terminator is a valid
  // empty text that draws nothing. This check and the font lookup come before any drawing, so a
  // refused text leaves the picture untouched.
  const auto terminator = std::find(payload.begin(), payload.end(), 0x00);
  if (terminator == payload.end() || terminator + 1 != payload.end()) {
    const char* why = terminator == payload.end() ? "text without its terminator before the stop"
                                                  : "bytes after the terminator of a text";
    note(std::string(why) + ": ignored (" + link::hex_bytes(current_->bytes) + ")");
    return std::nullopt;
  }
  const Font* loaded = font_of(code);
  if (!loaded) return std::nullopt;
  const Font& font = *loaded;
  const bool p = p_text(code);
  Cursor& cursor = p ? state_.cursor_p : state_.cursor;
  const int x_spacing = p ? state_.x_spacing_p : state_.x_spacing;
  // The vertical spacing is shared by both kinds of text; only the horizontal spacing has a
  // p-variant.
  const int line = font.cell_height() + state_.y_spacing;

  std::size_t glyphs = 0;
  std::vector<std::uint8_t> invalid;
  // Whether the font has wide characters decides how the bytes are split, so the same payload may
  // give different characters in different fonts.
  for (const Character& character : split_text({payload.begin(), terminator}, font.wide())) {
    if (character.kind == Character::Kind::CarriageReturn) {
      // Returns to the left edge without moving down, whereas a line feed does both.
      cursor.x = 0;
      continue;
    }
    if (character.kind == Character::Kind::LineFeed) {
      cursor = next_line(cursor, line);
      continue;
    }
    const Glyph* glyph = font.glyph(character);
    if (text_sink_) text_sink_->drawn(glyph ? character.unicode : kBoxCharacter);
    if (!glyph) {
      invalid.push_back(character.first);
      glyph = &font.box();
    }
    // plain text takes whole cells; the p-variants take the inked columns
    // and one more, a space half a cell; columns past the glyph are unlit
    const int first = p ? glyph->ink_left : 0;
    // In a p-variant, a glyph with ink_left 1 and inked 5 takes 5 - 1 + 1 = 5 columns, four from
    // the glyph and one blank. A space in the 8x16 font takes 4.
    const int width = !p ? glyph->width : glyph->inked > 0 ? glyph->inked - glyph->ink_left + 1 : font.cell_width() / 2;
    // Wraps before drawing when the glyph would cross the right edge; the spacing after it is not
    // counted. At column 0 it is drawn where it is, since a new line would give no more room.
    if (cursor.x > 0 && cursor.x + width > Panel::kWidth) cursor = next_line(cursor, line);
    for (int y = 0; y < glyph->height; ++y)
      state_.picture.put_row(cursor.x, cursor.y + y, static_cast<std::uint32_t>(glyph->rows[y] >> first), width);
    cursor.x += width + x_spacing;
    ++glyphs;
  }
  if (!invalid.empty()) {
    char text[96];
    std::snprintf(text, sizeof text, "%zu bytes are no character of the %s font, drawn as boxes: ", invalid.size(),
                  font.name().c_str());
    note(text + link::hex_bytes(invalid));
  }
  // Boxes count as glyphs here, while carriage returns and line feeds cost nothing.
  return times(glyphs, timing_.glyph);
}

// The font of a text code, loaded when first needed; null, noted and kept
// for throw_font_error when it cannot be loaded.
const Font* Module::font_of(std::uint8_t code) {
  try {
    // This is where a font file may be read for the first time, hence the catch around a mere
    // lookup.
    return &font_for(fonts_, code);
  } catch (const FontError& error) {
    // Only the first failure is kept for throw_font_error(); later ones are still noted.
    if (!font_error_) font_error_ = error;
    note(std::string(error.what()) + ": text not drawn (" + link::hex_bytes(current_->bytes) + ")");
    return nullptr;
  }
}

std::optional<Picoseconds> Module::figure(const std::vector<std::uint8_t>& command) {
  const std::uint8_t code = command[0];
  // 0x38 with four parameters is an area inversion from firmware that sent it
  // on the circle's code
  const bool inversion = code == INVERT_AREA || (code == DRAW_CIRCLE && command.size() == 5);
  // Figure codes come in pairs, even for lit and odd for unlit. Code 0x35 draws with unlit ink,
  // and clearing its low bit gives 0x34, the rectangle, whose name is at index (0x34 - 0x30) / 2 =
  // 2.
  const Ink ink = inversion ? Ink::Invert : (code & 1) ? Ink::Unlit : Ink::Lit;
  const std::uint8_t figure = inversion ? INVERT_AREA : static_cast<std::uint8_t>(code & ~1);
  static constexpr const char* kNames[] = {"pixel",  "line",          "rectangle",     "filled rectangle",
                                           "circle", "filled circle", "area inversion"};
  const char* name = kNames[(figure - FIGURES_FIRST) / 2];
  // A pixel takes x and y, the circles a centre and a radius, and the rest two corners or end
  // points.
  const std::size_t params = figure == 0x30 ? 2 : (figure == 0x38 || figure == 0x3A) ? 3 : 4;
  if (!length_is(command, params + 1, name)) return std::nullopt;
  // Parameters the figure does not take read as 0, so fetching all four never runs past the end of
  // a shorter command.
  const auto param = [&](std::size_t i) { return i <= params ? int{command[i]} : 0; };
  const int a = param(1), b = param(2), c = param(3), d = param(4);
  int dots = 0;
  switch (figure) {
    case 0x30:
      dots = draw_dot(state_.picture, a, b, ink);
      break;
    case 0x32:
      dots = draw_line(state_.picture, a, b, c, d, ink);
      break;
    case 0x34:
      dots = draw_rectangle(state_.picture, a, b, c, d, ink);
      break;
    case 0x36:
    case INVERT_AREA:
      dots = fill_rectangle(state_.picture, a, b, c, d, ink);
      break;
    case 0x38:
      dots = draw_circle(state_.picture, a, b, c, ink);
      break;
    case 0x3A:
      dots = fill_circle(state_.picture, a, b, c, ink);
      break;
  }
  // Dots clipped at the panel's edge are not in the count, so a figure wholly outside the panel
  // adds no time.
  return times(static_cast<std::uint64_t>(dots), timing_.dot);
}

// The block of w x h dots at (px, py) of the bitmap goes to (x, y) on the
// panel, lit and unlit dots alike; what lies outside the bitmap is left out.
Picoseconds Module::bitmap(std::uint16_t number, int x, int y, int px, int py, int w, int h) {
  // An unknown number is noted but still counts as carried out, with no work, rather than as a
  // refused frame.
  const auto found = bitmaps_.find(number);
  if (found == bitmaps_.end()) {
    note("no bitmap " + std::to_string(number) + " is stored: nothing drawn");
    return 0;
  }
  const Bitmap& bitmap = found->second;
  int dots = 0;
  // The bounds on the bitmap's own size matter because lit() indexes the dots without a check. A
  // block of 20 columns from px = 10 in a bitmap 16 wide copies only 6.
  for (int row = 0; row < h && py + row < bitmap.height; ++row)
    for (int column = 0; column < w && px + column < bitmap.width; ++column) {
      state_.picture.set(x + column, y + row, bitmap.lit(px + column, py + row));
      // Counts each dot taken from the bitmap, including those whose target lies beyond the panel.
      ++dots;
    }
  return times(static_cast<std::uint64_t>(dots), timing_.bitmap_dot);
}

void Module::power_up() { state_ = ScreenState{}; }

}  // namespace vistrel::module
