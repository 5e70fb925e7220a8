// Which pins of the board carry the link. An image says so itself: the
// driver keeps the record vistrel_link in flash, the tag "VLNK" then a port
// letter and a pin number each for clock, data and BUSY. An image without it
// uses the pins of the demonstration, PB11, PB10 and PB7.
#pragma once

#include <string>

#include "board/elf_image.h"

namespace vistrel::link {

struct Pin {
  char port;  // 'A' to 'D'
  int pin;    // 0 to 15
  bool operator==(const Pin&) const = default;
};

struct LinkPins {
  Pin clock{'B', 11};
  Pin data{'B', 10};
  Pin busy{'B', 7};
};

// The record of `image`, or the default pins when it has none; throws
// board::ImageError naming the image when the record is malformed.
LinkPins link_pins_of(const board::ElfImage& image);
// "SCL=PA5,SDA=PA6,BUSY=PA7": each line named once, in any order, each on a
// pin of its own; throws std::invalid_argument saying what is wrong.
LinkPins parse_link_pins(const std::string& text);
// "PB11"
std::string pin_name(Pin pin);

}  // namespace vistrel::link
