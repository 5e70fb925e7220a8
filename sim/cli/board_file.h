// A board file, vistrel-board.yaml: the firmware image it names and what is
// wired to the chip, as a list of parts each with an id and a type. Every
// command-line option that describes the board has its form here; which of
// the two wins is the run's to say (see board_settings.h).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "pin_drive.h"
#include "rig/board_parts.h"
#include "rig/part.h"

namespace vistrel::cli {

inline constexpr const char* kBoardFileName = "vistrel-board.yaml";

struct SerialTerminal {
  std::string id;
  int usart = 1;
};

struct BoardFile {
  std::string path;
  std::string firmware;  // the image, beside the file unless absolute; empty: none named
  std::string link;      // as --link takes it; empty: the pins the image's record names
  std::string bitmaps;   // the directory, beside the file unless absolute; empty: none
  std::string timing;    // as --timing takes it; empty: the module's standard table
  bool no_module = false;
  std::vector<rig::PinPart> pins;           // buttons, switches, LEDs, potentiometers, analog sources
  std::vector<PinDrive> drives;             // as --drive gives them
  std::vector<rig::PartRequest> bus_parts;  // as --part gives them, with their ids; a file beside the board file
  std::optional<SerialTerminal> terminal;   // where the live view's typed text goes
};

// Reads and checks the whole file; throws std::runtime_error naming the file,
// the line and the column of what is wrong.
BoardFile load_board_file(const std::string& path);

}  // namespace vistrel::cli
