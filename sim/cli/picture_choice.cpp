#include "picture_choice.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace vistrel::cli {

namespace {

// A positive count from the environment, none when unset or not one.
std::optional<int> count_from(const char* variable) {
  const char* text = std::getenv(variable);
  if (!text || !*text) return std::nullopt;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (*end != '\0' || value <= 0 || value > 100000) return std::nullopt;
  return static_cast<int>(value);
}

}  // namespace

TerminalRoom room_of(int descriptor) {
  TerminalRoom room{count_from("COLUMNS"), std::nullopt};
  if (isatty(descriptor) != 1) return room;
  room.terminal = true;
  room.lines = count_from("LINES");
  winsize size{};
  if (ioctl(descriptor, TIOCGWINSZ, &size) == 0) {  // a size of 0 is a terminal that does not say
    if (!room.columns && size.ws_col > 0) room.columns = size.ws_col;
    if (!room.lines && size.ws_row > 0) room.lines = size.ws_row;
  }
  return room;
}

PictureChoice choose_picture(const std::string& asked, const TerminalRoom& room) {
  if (asked == "half-block") return {view::PictureForm::HalfBlock, {}};
  if (asked == "quadrant") return {view::PictureForm::Quadrant, {}};
  if (asked == "braille") return {view::PictureForm::Braille, {}};
  if (asked != "auto") throw std::invalid_argument("--picture " + asked + ": not a form of the picture");
  if (!room.columns) return {view::PictureForm::HalfBlock, {}};
  const std::optional<view::PictureForm> form = view::fitting_form(*room.columns, room.lines);
  if (form) return {form, {}};
  return {std::nullopt, view::picture_does_not_fit(*room.columns, room.lines)};
}

}  // namespace vistrel::cli
