#include "live_screen.h"

#include <unistd.h>

#include <algorithm>
#include <iostream>

#include "view/terminal_view.h"

namespace vistrel::cli {

LiveScreen::LiveScreen(std::ostream& out, bool terminal, const module::Module& module, Pacer pacer,
                       std::optional<view::PictureForm> form)
    : out_(out), terminal_(terminal), module_(module), pacer_(pacer), form_(form) {}

void LiveScreen::start() { draw(); }

void LiveScreen::finish() { take_off(); }

void LiveScreen::arrive(board::Picoseconds time) {
  pacer_.wait_for(time);
  take_off();
}

void LiveScreen::draw() {
  if (!terminal_ || !form_) return;
  const std::string picture = view::terminal_picture(module_.shown(), *form_);
  out_ << picture << std::flush;
  drawn_lines_ = static_cast<int>(std::count(picture.begin(), picture.end(), '\n'));
}

void LiveScreen::take_off() {
  if (drawn_lines_ == 0) return;
  // up to the picture's first line, and clear from there down
  out_ << "\x1b[" << drawn_lines_ << "A\x1b[J" << std::flush;
  drawn_lines_ = 0;
}

std::unique_ptr<LiveScreen> live_screen_on_stdout(const module::Module& module, double speed,
                                                  std::optional<view::PictureForm> form) {
  static SteadyClock clock;
  return std::make_unique<LiveScreen>(std::cout, isatty(STDOUT_FILENO) == 1, module, Pacer(clock, speed), form);
}

}  // namespace vistrel::cli
