#include "live_screen.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iostream>

#include "board/serial_source.h"
#include "terminal_text.h"
#include "view/terminal_view.h"

namespace vistrel::cli {

LiveScreen::LiveScreen(std::ostream& out, const TerminalRoom& room, const module::Module& module, Pacer pacer,
                       std::optional<view::PictureForm> form)
    : out_(out), room_(room), module_(module), pacer_(pacer), form_(form) {
  if (!form) return;
  // Two lines stay free: the cursor's, below what is drawn (drawing into the
  // last would scroll the picture's top away), and one above, so that taking
  // the picture off never clears the whole screen, which some terminals keep
  // in their scrollback.
  const view::PictureSize size = view::picture_size(*form);
  picture_lines_ = size.lines;
  console_lines_ = kConsoleLines;
  if (!room.lines) return;
  picture_lines_ = std::min(size.lines, (*room.lines - 2) / picture_rows_per_line());
  console_lines_ = std::clamp(*room.lines - 2 - picture_lines_ * picture_rows_per_line(), 0, kConsoleLines);
}

// More than one when the picture asked for is wider than the terminal, which
// wraps its lines.
int LiveScreen::picture_rows_per_line() const {
  const int columns = view::picture_size(*form_).columns;
  return room_.columns ? std::max(1, (columns + *room_.columns - 1) / *room_.columns) : 1;
}

void LiveScreen::start() { draw(); }

void LiveScreen::finish() { take_off(); }

void LiveScreen::arrive(board::Picoseconds time) {
  pacer_.wait_for(time);
  take_off();
}

bool LiveScreen::serial_line(int usart, board::Picoseconds time, const std::string& text) {
  arrive(time);
  if (!draws()) return false;
  char stamp[48];
  std::snprintf(stamp, sizeof stamp, "%12.3f ms  %s: ", board::to_micros(time) / 1000.0,
                board::serial_source_name(usart).c_str());
  console_.push_back(stamp + text);
  if (console_.size() > kConsoleLines) console_.pop_front();
  draw();
  return true;
}

void LiveScreen::status(board::Picoseconds time, const std::string& line) {
  pacer_.wait_for(time);
  if (line == status_) return;
  // the line takes its room from the console, else from the picture
  if (status_.empty() && !line.empty()) (console_lines_ > 0 ? console_lines_ : picture_lines_) -= 1;
  take_off();
  status_ = line;
  draw();
}

std::string LiveScreen::last_console_lines(int count) const {
  std::string text;
  const auto shown = static_cast<std::size_t>(std::clamp(count, 0, static_cast<int>(console_.size())));
  for (auto line = console_.end() - static_cast<std::ptrdiff_t>(shown); line != console_.end(); ++line)
    text += (room_.columns ? cut_to_columns(*line, *room_.columns) : *line) + '\n';
  return text;
}

std::string LiveScreen::console(const std::string& above) const {
  if (!room_.lines || !form_) return last_console_lines(console_lines_);
  const int left = *room_.lines - 1 - view::picture_size(*form_).lines * picture_rows_per_line() -
                   text_rows(above, room_.columns.value_or(0));
  return last_console_lines(std::min(console_lines_, left));
}

void LiveScreen::draw() {
  if (!draws()) return;
  const std::string picture = view::terminal_picture(module_.shown(), *form_);
  std::size_t end = 0;
  for (int line = 0; line < picture_lines_; ++line) end = picture.find('\n', end) + 1;
  const std::string console = last_console_lines(console_lines_);
  // a colour cut off with the line's end is ended all the same
  const std::string status =
      status_.empty() ? "" : (room_.columns ? cut_to_columns(status_, *room_.columns) : status_) + "\x1b[0m\n";
  out_ << picture.substr(0, end) << status << console << std::flush;
  drawn_lines_ = picture_lines_ * picture_rows_per_line() + (status.empty() ? 0 : 1) +
                 static_cast<int>(std::count(console.begin(), console.end(), '\n'));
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
  return std::make_unique<LiveScreen>(std::cout, room_of_stdout(), module, Pacer(clock, speed), form);
}

}  // namespace vistrel::cli
