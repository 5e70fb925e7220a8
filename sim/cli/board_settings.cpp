#include "board_settings.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

namespace vistrel::cli {

namespace {

const rig::PinPart& blue_pill_led() {
  static const rig::PinPart led = [] {
    rig::PinPart part;
    part.id = "led";
    part.kind = rig::PinPart::Kind::Led;
    part.pin = {'C', 13};
    part.colour = "green";
    part.where = "the board's LED on PC13";
    return part;
  }();
  return led;
}

template <typename List, typename Taken>
void drop_if(List& list, Taken taken) {
  list.erase(std::remove_if(list.begin(), list.end(), taken), list.end());
}

// The file's parts but those on a pin, or in a bus part's place, that the
// command line gives something else.
void merge(RunSettings& settings, BoardFile file) {
  const auto driven = [&settings](board::Pin pin) {
    return std::any_of(settings.drives.begin(), settings.drives.end(),
                       [pin](const PinDrive& drive) { return drive.pin == pin; });
  };
  const auto analog = [&settings](board::Pin pin) {
    return std::any_of(settings.serial.analog.begin(), settings.serial.analog.end(),
                       [pin](const AnalogInput& input) { return input.port == pin.port && input.pin == pin.number; });
  };
  drop_if(file.pins, [&](const rig::PinPart& part) {
    if (part.kind == rig::PinPart::Kind::Led) return false;  // it only watches the pin
    return part.kind == rig::PinPart::Kind::Button || part.kind == rig::PinPart::Kind::Switch ? driven(part.pin)
                                                                                              : analog(part.pin);
  });
  drop_if(file.drives, [&](const PinDrive& drive) { return driven(drive.pin); });
  drop_if(file.bus_parts, [&settings](const rig::PartRequest& part) {
    return std::any_of(settings.parts.begin(), settings.parts.end(), [&part](const rig::PartRequest& given) {
      return given.kind == part.kind && given.bus == part.bus;
    });
  });
  settings.pin_parts = std::move(file.pins);
  settings.drives.insert(settings.drives.begin(), file.drives.begin(), file.drives.end());
  settings.parts.insert(settings.parts.begin(), file.bus_parts.begin(), file.bus_parts.end());
  settings.terminal = file.terminal;
  if (settings.link.empty()) settings.link = file.link;
  if (settings.screen.bitmaps.empty()) settings.screen.bitmaps = file.bitmaps;
  if (settings.screen.timing.empty()) settings.screen.timing = file.timing;
  settings.no_module = settings.no_module || file.no_module;
}

}  // namespace

void add_board_file(RunSettings& settings) {
  std::string path = settings.board_file;
  if (path.empty() && !settings.image.empty()) {
    const std::filesystem::path beside = std::filesystem::path(settings.image).parent_path() / kBoardFileName;
    if (std::filesystem::is_regular_file(beside)) path = beside.string();
  }
  if (!path.empty()) {
    BoardFile file = load_board_file(path);
    settings.board_file = path;
    if (settings.image.empty()) settings.image = file.firmware;
    merge(settings, std::move(file));
  }
  if (settings.image.empty())
    throw std::runtime_error(path.empty() ? "no image: name one, or a board file (--board) that names its firmware"
                                          : path + " names no firmware: name the image on the command line");
  const bool pc13_taken =
      std::any_of(settings.pin_parts.begin(), settings.pin_parts.end(), [](const rig::PinPart& part) {
        return part.pin == board::Pin{'C', 13} || part.id == "led";
      });
  if (!pc13_taken) settings.pin_parts.push_back(blue_pill_led());
}

}  // namespace vistrel::cli
