// The live screen of `run --live`: the module's picture redrawn as each frame
// arrives, paced to emulated time, with the serial console below it. On a terminal the picture stays below the
// frame log: before the log writes, the picture is taken off (the cursor moved
// up over it and the rest of the screen cleared), and it is drawn again once
// the module has taken the frame. What is drawn leaves two of the terminal's
// lines free: the picture takes what fits, the console the lines it leaves,
// each console line cut to the terminal's width. Elsewhere
// (a pipe, a file) nothing is drawn and no control sequence written: the run
// is only paced.
#pragma once

#include <deque>
#include <memory>
#include <ostream>
#include <string>

#include "link/frame.h"
#include "module/module.h"
#include "pacer.h"
#include "picture_choice.h"
#include "view/terminal_view.h"

namespace vistrel::cli {

class LiveScreen {
 public:
  // room: where `out` draws, a terminal or not; form: of the picture, none to
  // draw none
  LiveScreen(std::ostream& out, const TerminalRoom& room, const module::Module& module, Pacer pacer,
             std::optional<view::PictureForm> form);

  // To be added to the rig before the frame log: waits for the emulated time
  // of what the link reports, then takes the picture off.
  link::FrameSink& before_log() { return before_log_; }
  // To be added after the module: draws the picture the frame left.
  link::FrameSink& after_module() { return after_module_; }

  // Draws the first picture.
  void start();
  // Takes the picture off, for the run's own last picture to take its place.
  void finish();
  // A line a USART sent, once emulated time has reached it: shown with the
  // last few below the picture when one is drawn (true), else left to the
  // frame log (false).
  bool serial_line(int usart, board::Picoseconds time, const std::string& text);
  // Once emulated time has reached `time`: `line` below the picture from now
  // on, in place of the one before (the LEDs and the keys of a run that
  // takes them), the picture drawn again if it changed.
  void status(board::Picoseconds time, const std::string& line);
  // The serial console as it stands, for below the run's last picture, with
  // `above` (the run's reports) written before that picture: as many of its
  // last lines as the terminal then still has room for.
  std::string console(const std::string& above) const;

 private:
  struct Pace : link::FrameSink {
    LiveScreen& screen;
    explicit Pace(LiveScreen& s) : screen(s) {}
    void frame(const link::Frame& frame) override { screen.arrive(frame.end); }
    void fault(const link::LinkFault& fault) override { screen.arrive(fault.time); }
    void notice(const link::LinkFault& notice) override { screen.arrive(notice.time); }
  };
  struct Draw : link::FrameSink {
    LiveScreen& screen;
    explicit Draw(LiveScreen& s) : screen(s) {}
    void frame(const link::Frame&) override { screen.draw(); }
    void fault(const link::LinkFault&) override { screen.draw(); }
    void notice(const link::LinkFault&) override { screen.draw(); }
  };

  bool draws() const { return room_.terminal && form_.has_value(); }
  void arrive(board::Picoseconds time);
  void draw();
  void take_off();
  std::string last_console_lines(int count) const;
  int picture_rows_per_line() const;

  std::ostream& out_;
  const TerminalRoom room_;
  const module::Module& module_;
  Pacer pacer_;
  const std::optional<view::PictureForm> form_;
  int picture_lines_ = 0;  // of the picture drawn, as many as the terminal has room for
  int console_lines_ = 0;  // of the console below it while the run goes on
  Pace before_log_{*this};
  Draw after_module_{*this};
  static constexpr int kConsoleLines = 8;
  std::deque<std::string> console_;  // the last lines the USARTs sent
  std::string status_;               // the line below the picture; empty: none
  int drawn_lines_ = 0;              // rows of the picture and console on the terminal, 0 when none is
};

// The live screen on standard output, at `speed` (see Pacer) on the host's clock.
std::unique_ptr<LiveScreen> live_screen_on_stdout(const module::Module& module, double speed,
                                                  std::optional<view::PictureForm> form);

}  // namespace vistrel::cli
