// The simulated display module at the far end of the link. It takes each
// decoded frame, interprets its command against the screen state (cursor,
// spacing, brightness, display on or off, the picture, the stored bitmaps),
// and holds BUSY high while it works. Anything it cannot take is noted in its
// log with the frame's time and bytes, and leaves the picture as it was.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "bitmap.h"
#include "font.h"
#include "link/busy_line.h"
#include "link/frame.h"
#include "panel.h"
#include "text_sink.h"
#include "timing.h"

namespace vistrel::module {

struct ModuleNote {
  Picoseconds time;
  std::string what;
};

class ModuleLog {
 public:
  virtual ~ModuleLog() = default;
  virtual void note(const ModuleNote& note) = 0;
};

struct Cursor {
  int x = 0;
  int y = 0;
};

// What the module keeps between frames.
struct ScreenState {
  Panel picture;
  Cursor cursor;    // plain text and numbers
  Cursor cursor_p;  // the p-variants
  int x_spacing = 0;
  int y_spacing = 0;
  int x_spacing_p = 0;
  std::uint8_t brightness = 255;
  bool on = true;
};

class Module : public link::FrameSink {
 public:
  // busy: the line the module drives, or null when it only listens (a
  // recorded waveform). Power comes on at `power_on`.
  Module(const FontSet& fonts, Timing timing, link::BusyLine* busy, std::uint8_t address = 0, Picoseconds power_on = 0);

  void set_log(ModuleLog* log) { log_ = log; }
  void set_text_sink(TextSink* sink) { text_sink_ = sink; }
  TextSink* text_sink() const { return text_sink_; }
  BitmapStore& bitmaps() { return bitmaps_; }

  const ScreenState& state() const { return state_; }
  // What the panel shows: the picture, or nothing while the display is off.
  Panel shown() const { return state_.on ? state_.picture : Panel{}; }

  // Takes any byte sequence as a frame. Frames arrive inside the emulation,
  // which no exception can cross: a font that cannot be loaded is kept for
  // throw_font_error instead.
  void frame(const link::Frame& frame) override;
  void fault(const link::LinkFault&) override {}

  // Throws the FontError of the first font a text needed that could not be
  // loaded, if there was one: the picture lacks that text.
  void throw_font_error() const;

 private:
  // Each returns the work the command takes, or nullopt when the module
  // refuses it (and notes why).
  std::optional<Picoseconds> take(const std::vector<std::uint8_t>& bytes);
  std::optional<Picoseconds> execute(const std::vector<std::uint8_t>& command);
  std::optional<Picoseconds> positioned(const std::vector<std::uint8_t>& command);
  std::optional<Picoseconds> text(std::uint8_t code, const std::vector<std::uint8_t>& payload);
  const Font* font_of(std::uint8_t code);
  std::optional<Picoseconds> figure(const std::vector<std::uint8_t>& command);
  Picoseconds bitmap(std::uint16_t number, int x, int y, int px, int py, int w, int h);
  void power_up();
  bool length_is(const std::vector<std::uint8_t>& command, std::size_t wanted, const char* what);
  void note(std::string what);  // at the start of the current frame

  const FontSet& fonts_;
  const Timing timing_;
  link::BusyLine* busy_;
  const std::uint8_t address_;
  ModuleLog* log_ = nullptr;
  TextSink* text_sink_ = nullptr;

  ScreenState state_;
  BitmapStore bitmaps_;
  Picoseconds busy_until_ = 0;
  const link::Frame* current_ = nullptr;
  std::optional<FontError> font_error_;
};

}  // namespace vistrel::module
