#include "spi_bus.h"

#include <algorithm>
#include <stdexcept>

#include "board/serial_source.h"

namespace vistrel::rig {

SpiBus::SpiBus(int number, board::Board& board) : number_(number), board_(board) { board_.add_pin_listener(this); }

SpiBus::~SpiBus() { board_.remove_pin_listener(this); }

void SpiBus::attach(SpiTarget& target) {
  // NSS may serve as a chip select, driven as a GPIO; SCK and MOSI may not
  const auto pins = board_.spi_pins(number_);
  if (const auto cs = target.chip_select(); cs && (*cs == pins[0] || *cs == pins[1]))
    throw std::invalid_argument("the chip select is SPI" + std::to_string(number_) + "'s SCK or MOSI");
  targets_.push_back(&target);
}

// Each byte of the frame to every part; MISO is low where any part drives it low.
std::uint16_t SpiBus::exchange(std::uint16_t mosi, int bits, std::uint64_t cycle) {
  const board::Picoseconds now = board_.time_at(cycle);
  std::uint16_t back = 0;
  for (int shift = bits - 8; shift >= 0; shift -= 8) {
    std::uint8_t byte = 0xFF;
    for (SpiTarget* target : targets_) byte &= target->exchange(static_cast<std::uint8_t>(mosi >> shift), now);
    back = static_cast<std::uint16_t>(back | (byte << shift));
  }
  return back;
}

void SpiBus::pin_changed(const board::PinEvent& event) {
  for (SpiTarget* target : targets_) {
    const auto cs = target->chip_select();
    if (cs && cs->port == event.port && cs->number == event.pin) target->select(!event.level, event.time);
  }
}

void SpiBus::attach(SpiController& controller) {
  if (controller_) throw std::invalid_argument("SPI" + std::to_string(number_) + " has a controller already");
  controller_ = &controller;
  board_.spi(number_).connect(this);  // the peripheral asks for the first transfer now
}

// The controller's times in the core's cycles, as the clock runs now; its
// chip select against NSS's pin as AFIO maps it now.
std::optional<board::SpiTransfer> SpiBus::next_transfer() {
  if (!controller_) return std::nullopt;
  const auto planned = controller_->next();
  if (!planned) return std::nullopt;
  board::SpiTransfer transfer = planned->transfer;
  transfer.select = board_.cycles_at(planned->select);
  transfer.bit_cycles = std::max<std::uint64_t>(board_.cycles_at(planned->select + planned->bit) - transfer.select, 2);
  transfer.on_nss = planned->chip_select == board_.spi_pins(number_)[2];
  return transfer;
}

void SpiBus::transfer_done(const std::vector<bool>& miso, std::uint64_t cycle) {
  const board::Picoseconds now = board_.time_at(cycle);
  const std::string line = controller_->done(miso, now) + "\n";
  for (SerialSink* sink : report_sinks_)
    for (const char c : line) sink->serial_byte(board::kSpiSource + number_ - 1, static_cast<std::uint8_t>(c), now);
}

}  // namespace vistrel::rig
