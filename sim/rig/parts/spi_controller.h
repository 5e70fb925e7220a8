// A master on an SPI bus beside the chip, clocking it as its slave: from
// `at`, and every `every` after if given (`count` times, or for ever), its
// chip select falls, the bytes of `send` follow in frames of 8 or 16 bits,
// MSB or LSB first, at `rate` in SPI mode 0-3, and the chip select rises
// half a period after the last bit.
// It drives its chip select, SCK and MOSI as outside levels on those pins,
// and reports each transfer as a line of what MISO carried:
//   sent DE AD BE EF, read 01 02 03 04
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "board/board.h"
#include "rig/spi_bus.h"

namespace vistrel::link {
class PinRecorder;
}

namespace vistrel::rig {

using board::Picoseconds;

struct SpiControllerPlan {
  board::Pin chip_select{'A', 4};
  std::vector<std::uint8_t> send;
  Picoseconds at = 0;
  std::optional<Picoseconds> every;
  std::optional<unsigned> count;  // transfers; with `every` and none, for ever
  Picoseconds bit = 1'000'000;    // the SCK period, even: 1 MHz
  std::uint32_t mode = 0;         // CPOL << 1 | CPHA
  bool lsb_first = false;
  int frame_bits = 8;
};

class ScriptedSpiController : public SpiController {
 public:
  explicit ScriptedSpiController(SpiControllerPlan plan);
  ScriptedSpiController(const ScriptedSpiController&) = delete;
  ScriptedSpiController& operator=(const ScriptedSpiController&) = delete;

  // How long one transfer holds the chip select low.
  static Picoseconds length(const SpiControllerPlan& plan) { return plan.bit * (8 * plan.send.size() + 1); }

  // Drives the chip select, SCK and MOSI (`sck` and `mosi`); records them and
  // MISO (`miso`) in `recorder` when there is one.
  void drive(board::Board& board, board::Pin sck, board::Pin mosi, board::Pin miso, link::PinRecorder* recorder);

  std::optional<PlannedSpiTransfer> next() override;
  std::string done(const std::vector<bool>& miso, Picoseconds now) override;

 private:
  enum class Line { ChipSelect, Sck, Mosi };
  // One of the controller's lines on its pin.
  class Driver : public board::PinDriver {
   public:
    Driver(const ScriptedSpiController& controller, Line line) : controller_(controller), line_(line) {}
    bool level(Picoseconds now) override { return controller_.level(line_, now, controller_.mosi_); }
    std::optional<Picoseconds> next_change(Picoseconds now) override { return controller_.next_change(now); }

   private:
    const ScriptedSpiController& controller_;
    const Line line_;
  };

  // The line's level at `now`, MOSI (or MISO) carrying `bits`.
  bool level(Line line, Picoseconds now, const std::vector<bool>& bits) const;
  std::optional<Picoseconds> next_change(Picoseconds now) const;
  // The transfers it makes.
  std::uint64_t transfers() const { return plan_.count.value_or(plan_.every ? ~0u : 1u); }
  void record(Picoseconds start, const std::vector<bool>& miso) const;

  const SpiControllerPlan plan_;
  const std::vector<bool> mosi_;
  std::size_t done_ = 0;  // transfers ended
  std::vector<std::pair<board::Pin, std::unique_ptr<Driver>>> drivers_;
  link::PinRecorder* recorder_ = nullptr;
  std::array<board::Pin, 4> pins_{};  // chip select, SCK, MOSI, MISO
};

}  // namespace vistrel::rig
