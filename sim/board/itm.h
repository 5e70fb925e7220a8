// ITM: the instrumentation trace macrocell. There is no trace port on the
// board, so what is written to a stimulus port goes nowhere; a stimulus
// port reads FIFOREADY, as one whose FIFO has room does. The control
// registers keep what is written once the lock access register is unlocked,
// and ignore writes before, as the chip's software lock does.
#pragma once

#include <cstdint>

#include "peripheral.h"

namespace vistrel::board {

class Itm : public Peripheral {
 public:
  static constexpr std::uint32_t STIM0 = 0x000;  // to STIM31 at 0x07C
  static constexpr std::uint32_t TER = 0xE00;
  static constexpr std::uint32_t TPR = 0xE40;
  static constexpr std::uint32_t TCR = 0xE80;
  static constexpr std::uint32_t LAR = 0xFB0;
  static constexpr std::uint32_t LSR = 0xFB4;
  static constexpr std::uint32_t PID4 = 0xFD0;  // identification, up to CID3 at 0xFFC

  static constexpr std::uint32_t kUnlockKey = 0xC5AC'CE55;

  std::string name() const override { return "ITM"; }
  RegisterRead read(std::uint32_t offset) override;
  bool write(std::uint32_t offset, std::uint32_t value) override;
  // The debug blocks are reset at power-on alone: a system reset leaves them as they are.
  void reset() override {}
  std::uint64_t read_stable_until(std::uint32_t) const override { return kNeverChanges; }

 private:
  static constexpr std::uint32_t kStimulusPorts = 32;
  static constexpr std::uint32_t FIFOREADY = 1u << 0;  // STIMx[0] on read
  static constexpr std::uint32_t kTprBits = 0xF;       // TPR[3:0]: PRIVMASK, a bit per 8 ports
  // TCR[22:16]: TraceBusID, [11:8]: GTSFREQ, TSPrescale, [4:0]: SWOENA .. ITMENA
  static constexpr std::uint32_t kTcrBits = 0x007F'0F1F;
  static constexpr std::uint32_t SLI = 1u << 0;  // LSR[0]: the lock is implemented
  static constexpr std::uint32_t SLK = 1u << 1;  // LSR[1]: locked

  std::uint32_t ter_ = 0, tpr_ = 0, tcr_ = 0;
  bool locked_ = true;
};

}  // namespace vistrel::board
