// TPIU: the trace port interface unit, which takes the ITM's packets to the
// SWO pin. The pin's far end is whatever the rig connects: it is told of each
// packet with the cycle its last byte has left the pin, at TRACECLKIN (HCLK,
// the core's clock) / (ACPR + 1) bits a second, ten bits a byte as NRZ sends
// them. The packets go out as they are, the formatter bypassed, whatever
// FFCR[1]: EnFCont and SPPR select: the protocol and formatter settings are
// kept, not acted on.
#pragma once

#include <cstdint>
#include <span>

#include "board/peripheral.h"
#include "board/register_table.h"

namespace vistrel::board {

// The far end of the SWO pin.
class SwoWire {
 public:
  virtual ~SwoWire() = default;
  // An ITM packet from stimulus port `port`: its header, then its payload.
  virtual void swo_packet(int port, std::span<const std::uint8_t> bytes, std::uint64_t cycle) = 0;
};

class Tpiu : public Peripheral {
 public:
  static constexpr std::uint32_t SSPSR = 0x000;
  static constexpr std::uint32_t CSPSR = 0x004;
  static constexpr std::uint32_t ACPR = 0x010;
  static constexpr std::uint32_t SPPR = 0x0F0;
  static constexpr std::uint32_t FFSR = 0x300;
  static constexpr std::uint32_t FFCR = 0x304;
  static constexpr std::uint32_t FSCR = 0x308;
  static constexpr std::uint32_t CLAIMSET = 0xFA0;
  static constexpr std::uint32_t CLAIMCLR = 0xFA4;
  static constexpr std::uint32_t DEVID = 0xFC8;
  static constexpr std::uint32_t DEVTYPE = 0xFCC;
  static constexpr std::uint32_t PID4 = 0xFD0;  // identification, up to CID3 at 0xFFC

  Tpiu();

  std::string name() const override { return "TPIU"; }
  RegisterRead read(std::uint32_t offset) override;
  bool write(std::uint32_t offset, std::uint32_t value) override;
  // The debug blocks are reset at power-on alone: a system reset leaves them as they are.
  void reset() override {}
  std::uint64_t read_stable_until(std::uint32_t) const override { return kNeverChanges; }

  void connect(SwoWire* wire) { wire_ = wire; }
  // Sends a packet from `cycle` on, after the bytes still on the pin.
  void send(int port, std::span<const std::uint8_t> bytes, std::uint64_t cycle);
  // The cycle the pin is idle from.
  std::uint64_t idle_from() const { return idle_from_; }

 private:
  static constexpr std::uint64_t kBitsPerByte = 10;  // a start bit, eight data bits, a stop bit

  RegisterFile<0x1000 / 4> registers_;
  std::uint64_t idle_from_ = 0;
  SwoWire* wire_ = nullptr;
};

}  // namespace vistrel::board
