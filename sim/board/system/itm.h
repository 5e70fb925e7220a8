// ITM: the instrumentation trace macrocell. A write of 1, 2 or 4 bytes to a
// stimulus port makes an instrumentation packet, a header naming the port and
// the size, then the bytes, which the TPIU sends on the SWO pin: when
// DEMCR[24]: TRCENA, TCR[0]: ITMENA and the port's bit of TER are set; the
// write is lost otherwise. The board ignores an unprivileged write to a port
// TPR makes privileged before it reaches the model. The FIFO holds one packet: a
// stimulus port reads FIFOREADY while the ITM is enabled and the TPIU has sent
// every packet before, as TCR[23]: BUSY reads 1 while it has not. A write
// that does not wait for FIFOREADY is still sent, after the others: no
// overflow packet is made. The control registers keep what is
// written once the lock access register is unlocked, and ignore writes
// before, as the chip's software lock does. No timestamp or synchronisation
// packets are made: TSENA and SYNCENA are kept, not acted on.
#pragma once

#include <cstdint>

#include "board/peripheral.h"
#include "board/register_table.h"
#include "core_debug.h"
#include "tpiu.h"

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
  static constexpr std::uint32_t kStimulusPorts = 32;

  Itm(const std::uint64_t& cycles, const CoreDebug& debug, Tpiu& tpiu);

  std::string name() const override { return "ITM"; }
  RegisterRead read(std::uint32_t offset) override;
  bool write(std::uint32_t offset, std::uint32_t value) override;
  // The debug blocks are reset at power-on alone: a system reset leaves them as they are.
  void reset() override {}
  std::uint64_t read_stable_until(std::uint32_t offset) const override;

  static bool is_stimulus(std::uint32_t offset) { return offset < STIM0 + 4 * kStimulusPorts; }
  // Whether TPR[3:0]: PRIVMASK keeps the port's group of eight from unprivileged code.
  bool privileged_port(int port) const { return ((registers_[TPR] >> (port / 8)) & 1u) != 0; }
  // A write of `size` bytes (1, 2 or 4) of `value` to stimulus port `port`.
  void stimulus(int port, std::uint32_t value, unsigned size);

 private:
  static constexpr std::uint32_t FIFOREADY = 1u << 0;  // STIMx[0] on read
  static constexpr std::uint32_t ITMENA = 1u << 0;     // TCR[0]
  static constexpr std::uint32_t BUSY = 1u << 23;      // TCR[23]

  bool sending() const { return tpiu_.idle_from() > cycles_; }
  static constexpr std::uint32_t SLI = 1u << 0;  // LSR[0]: the lock is implemented
  static constexpr std::uint32_t SLK = 1u << 1;  // LSR[1]: locked

  const std::uint64_t& cycles_;
  const CoreDebug& debug_;
  Tpiu& tpiu_;
  RegisterFile<0x1000 / 4> registers_;  // TER, TPR, TCR and the identification; the ports and LSR are worked out
  bool locked_ = true;
};

}  // namespace vistrel::board
