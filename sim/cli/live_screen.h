// The live screen of `run --live`: the module's picture redrawn as each frame
// arrives, paced to emulated time. On a terminal the picture stays below the
// frame log: before the log writes, the picture is taken off (the cursor moved
// up over it and the rest of the screen cleared), and it is drawn again once
// the module has taken the frame. Elsewhere (a pipe, a file) nothing is drawn
// and no control sequence written: the run is only paced.
#pragma once

#include <memory>
#include <ostream>

#include "link/frame.h"
#include "module/module.h"
#include "pacer.h"
#include "view/terminal_view.h"

namespace vistrel::cli {

class LiveScreen {
 public:
  // form: of the picture, none to draw none
  LiveScreen(std::ostream& out, bool terminal, const module::Module& module, Pacer pacer,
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

  void arrive(board::Picoseconds time);
  void draw();
  void take_off();

  std::ostream& out_;
  const bool terminal_;
  const module::Module& module_;
  Pacer pacer_;
  const std::optional<view::PictureForm> form_;
  Pace before_log_{*this};
  Draw after_module_{*this};
  int drawn_lines_ = 0;  // of the picture on the terminal, 0 when none is
};

// The live screen on standard output, at `speed` (see Pacer) on the host's clock.
std::unique_ptr<LiveScreen> live_screen_on_stdout(const module::Module& module, double speed,
                                                  std::optional<view::PictureForm> form);

}  // namespace vistrel::cli
