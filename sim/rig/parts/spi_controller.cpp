#include "spi_controller.h"

#include <algorithm>
#include <cstdio>

#include "board/pin_name.h"
#include "link/pin_recorder.h"

namespace vistrel::rig {

namespace {

// The bits of `bytes` in frames of `frame_bits`, each frame first bit first.
std::vector<bool> bit_stream(const std::vector<std::uint8_t>& bytes, int frame_bits, bool lsb_first) {
  std::vector<bool> bits;
  const std::size_t frame_bytes = static_cast<std::size_t>(frame_bits / 8);
  for (std::size_t i = 0; i + frame_bytes <= bytes.size(); i += frame_bytes) {
    std::uint32_t frame = 0;
    for (std::size_t b = 0; b < frame_bytes; ++b) frame = frame << 8 | bytes[i + b];
    for (int j = 0; j < frame_bits; ++j) bits.push_back((frame >> (lsb_first ? j : frame_bits - 1 - j)) & 1);
  }
  return bits;
}

}  // namespace

ScriptedSpiController::ScriptedSpiController(SpiControllerPlan plan)
    : plan_(std::move(plan)), mosi_(bit_stream(plan_.send, plan_.frame_bits, plan_.lsb_first)) {}

void ScriptedSpiController::drive(board::Board& board, board::Pin sck, board::Pin mosi, board::Pin miso,
                                  link::PinRecorder* recorder) {
  pins_ = {plan_.chip_select, sck, mosi, miso};
  const Line lines[] = {Line::ChipSelect, Line::Sck, Line::Mosi};
  for (std::size_t i = 0; i < 3; ++i) {
    drivers_.emplace_back(pins_[i], std::make_unique<Driver>(*this, lines[i]));
    board.drive_pin(pins_[i].port, pins_[i].number, drivers_.back().second.get());
  }
  recorder_ = recorder;
  if (recorder_)
    for (std::size_t i = 0; i < 4; ++i)
      recorder_->driven(pins_[i], board::pin_name(pins_[i]), 0, i == 1 ? (plan_.mode & 2) != 0 : true);
}

// Transfer k's chip select falls at at + k x every. Half a period h after,
// SCK's 2N edges follow h apart from its CPOL idle level; a bit goes on MOSI
// at the chip select's fall and then each period (CPHA 0), or at each
// leading edge (CPHA 1); the chip select rises h after the last edge. Out
// of a transfer MOSI idles high.
bool ScriptedSpiController::level(Line line, Picoseconds now, const std::vector<bool>& bits) const {
  const bool cpol = plan_.mode & 2;
  const bool idle = line == Line::Sck ? cpol : true;
  if (now < plan_.at) return idle;
  const std::uint64_t k = plan_.every ? (now - plan_.at) / *plan_.every : 0;
  if (k >= transfers()) return idle;
  const Picoseconds offset = now - (plan_.at + k * plan_.every.value_or(0));
  const Picoseconds t = plan_.bit, h = t / 2;
  const std::size_t n = bits.size();
  if (offset >= t * (n + 1)) return idle;
  switch (line) {
    case Line::ChipSelect:
      return false;
    case Line::Sck: {
      const std::uint64_t edges = offset < h ? 0 : std::min<std::uint64_t>(2 * n, (offset - h) / h + 1);
      return cpol != ((edges & 1) != 0);
    }
    case Line::Mosi: {
      const Picoseconds first = (plan_.mode & 1) ? h : 0;
      if (offset < first) return idle;
      const std::uint64_t i = (offset - first) / t;
      return i < n ? bits[i] : idle;
    }
  }
  return idle;
}

// Every change falls on a multiple of half a period from a chip select's fall.
std::optional<Picoseconds> ScriptedSpiController::next_change(Picoseconds now) const {
  if (now < plan_.at) return plan_.at;
  const std::uint64_t k = plan_.every ? (now - plan_.at) / *plan_.every : 0;
  if (k >= transfers()) return std::nullopt;
  const Picoseconds start = plan_.at + k * plan_.every.value_or(0);
  const Picoseconds h = plan_.bit / 2, end = start + length(plan_);
  if (now < end) return start + ((now - start) / h + 1) * h;
  if (plan_.every && k + 1 < transfers()) return start + *plan_.every;
  return std::nullopt;
}

std::optional<PlannedSpiTransfer> ScriptedSpiController::next() {
  if (done_ == transfers()) return std::nullopt;
  PlannedSpiTransfer planned;
  planned.select = plan_.at + done_ * plan_.every.value_or(0);
  planned.bit = plan_.bit;
  planned.chip_select = plan_.chip_select;
  planned.transfer.mode = plan_.mode;
  planned.transfer.mosi = mosi_;
  return planned;
}

// Each of the transfer's lines, at every half period, in the recording.
void ScriptedSpiController::record(Picoseconds start, const std::vector<bool>& miso) const {
  const Picoseconds h = plan_.bit / 2;
  const Line lines[] = {Line::ChipSelect, Line::Sck, Line::Mosi, Line::Mosi};
  for (std::size_t i = 0; i < 4; ++i) {
    const std::vector<bool>& bits = i == 3 ? miso : mosi_;
    bool last = level(lines[i], start - (start != 0 ? 1 : 0), bits);
    for (Picoseconds t = start; t <= start + length(plan_); t += h) {
      const bool now = level(lines[i], t, bits);
      if (now != last || t == start) recorder_->driven(pins_[i], board::pin_name(pins_[i]), t, now);
      last = now;
    }
  }
}

std::string ScriptedSpiController::done(const std::vector<bool>& miso, Picoseconds) {
  const Picoseconds start = plan_.at + done_ * plan_.every.value_or(0);
  ++done_;
  if (recorder_) record(start, miso);
  const auto hex = [this](const std::vector<bool>& bits) {
    std::string text;
    const int n = plan_.frame_bits;
    for (std::size_t i = 0; i + static_cast<std::size_t>(n) <= bits.size(); i += static_cast<std::size_t>(n)) {
      std::uint32_t frame = 0;
      for (int j = 0; j < n; ++j)
        if (bits[i + static_cast<std::size_t>(j)]) frame |= 1u << (plan_.lsb_first ? j : n - 1 - j);
      char digits[8];
      std::snprintf(digits, sizeof digits, n == 16 ? "%04X" : "%02X", static_cast<unsigned>(frame));
      text += (text.empty() ? "" : " ") + std::string(digits);
    }
    return text;
  };
  return "sent " + hex(mosi_) + ", read " + hex(miso);
}

}  // namespace vistrel::rig
