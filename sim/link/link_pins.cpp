#include "link_pins.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "board/pin_name.h"

namespace vistrel::link {

namespace {

constexpr char kTag[4] = {'V', 'L', 'N', 'K'};
constexpr std::size_t kRecordSize = sizeof kTag + std::size_t{3} * 2;  // three pins of two bytes

bool distinct(const LinkPins& pins) {
  return !(pins.clock == pins.data) && !(pins.clock == pins.busy) && !(pins.data == pins.busy);
}

std::optional<Pin> pin_of(char port, int pin) {
  if (port < 'A' || port > 'D' || pin < 0 || pin > 15) return std::nullopt;
  return Pin{port, pin};
}

// The record's bytes, from the segment that holds them.
std::optional<std::array<std::uint8_t, kRecordSize>> record_bytes(const board::ElfImage& image, std::uint32_t at) {
  for (const board::Segment& segment : image.segments()) {
    if (at < segment.address || at - segment.address + kRecordSize > segment.bytes.size()) continue;
    std::array<std::uint8_t, kRecordSize> bytes;
    std::memcpy(bytes.data(), &segment.bytes[at - segment.address], kRecordSize);
    return bytes;
  }
  return std::nullopt;
}

}  // namespace

std::string pin_name(Pin pin) { return board::pin_name({pin.port, pin.pin}); }

LinkPins link_pins_of(const board::ElfImage& image) {
  const auto symbol = image.symbol("vistrel_link");
  if (!symbol) return {};
  const auto bytes = record_bytes(image, symbol->address);
  const std::string what = image.path() + ": the link's record vistrel_link ";
  if (!bytes || symbol->size < kRecordSize) throw board::ImageError(what + "is not in the image's flash whole");
  if (std::memcmp(bytes->data(), kTag, sizeof kTag) != 0) throw board::ImageError(what + "does not start with VLNK");
  std::array<Pin, 3> pins;
  for (std::size_t i = 0; i < pins.size(); ++i) {
    const auto pin = pin_of(static_cast<char>((*bytes)[4 + 2 * i]), (*bytes)[5 + 2 * i]);
    if (!pin) throw board::ImageError(what + "names a pin that is not PA0 to PD15");
    pins[i] = *pin;
  }
  const LinkPins link{pins[0], pins[1], pins[2]};
  if (!distinct(link)) throw board::ImageError(what + "puts two lines on one pin");
  return link;
}

LinkPins parse_link_pins(const std::string& text) {
  LinkPins link;
  std::array<bool, 3> named{};
  std::size_t from = 0;
  while (from <= text.size()) {
    const std::size_t comma = std::min(text.find(',', from), text.size());
    const std::string item = text.substr(from, comma - from);
    from = comma + 1;
    const std::size_t equals = item.find('=');
    const std::string line = item.substr(0, equals);
    const int index = line == "SCL" ? 0 : line == "SDA" ? 1 : line == "BUSY" ? 2 : -1;
    if (equals == std::string::npos || index < 0)
      throw std::invalid_argument("'" + item + "' is not SCL=, SDA= or BUSY= and a pin");
    const board::Pin pin = board::parse_pin(item.substr(equals + 1));
    if (named[static_cast<std::size_t>(index)]) throw std::invalid_argument(line + " is named twice");
    named[static_cast<std::size_t>(index)] = true;
    (index == 0 ? link.clock : index == 1 ? link.data : link.busy) = Pin{pin.port, pin.number};
  }
  if (!named[0] || !named[1] || !named[2]) throw std::invalid_argument("each of SCL, SDA and BUSY needs a pin");
  if (!distinct(link)) throw std::invalid_argument("two lines on one pin");
  return link;
}

}  // namespace vistrel::link
