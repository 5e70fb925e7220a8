// USART in asynchronous mode: a transmit data register in front of a shift
// register, a receive data register behind one, both timed at the baud rate
// that BRR sets from the peripheral clock. Each frame is a start bit, 8 or 9
// data bits LSB first and the stop bits CR2 asks for; the TX line carries it
// bit by bit. What lies on the far end of the lines comes in through
// SerialWire.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "board/interrupt_source.h"
#include "board/peripheral.h"
#include "board/register_table.h"
#include "board/timed_events.h"
#include "device_wiring.h"

namespace vistrel::board {

// The far end of a USART's TX and RX lines.
class SerialWire {
 public:
  virtual ~SerialWire() = default;
  // The stop bit of a frame carrying `byte` has ended on TX at `cycle`.
  virtual void transmitted(std::uint8_t byte, std::uint64_t cycle) = 0;
  // The byte whose frame starts on RX at `cycle`, as soon as the receiver is
  // ready for it, if there is one.
  virtual std::optional<std::uint8_t> next_received(std::uint64_t cycle) = 0;
  // After next_received() gave nothing: whether a byte may come yet, so that
  // RX is to be looked at again while the receiver is on: a frame later, or
  // at idle_until() when that is later than the cycle asked about.
  virtual bool may_receive_later() const = 0;
  // The cycle until which the far end holds RX idle whatever it has to send,
  // as of the last next_received(); 0 when it does not.
  virtual std::uint64_t idle_until() const = 0;
};

class Usart : public Peripheral, public InterruptSource {
 public:
  static constexpr std::uint32_t SR = 0x00;
  static constexpr std::uint32_t DR = 0x04;
  static constexpr std::uint32_t BRR = 0x08;  // BRR[15:4] DIV_Mantissa, BRR[3:0] DIV_Fraction
  static constexpr std::uint32_t CR1 = 0x0C;
  static constexpr std::uint32_t CR2 = 0x10;
  static constexpr std::uint32_t CR3 = 0x14;
  static constexpr std::uint32_t GTPR = 0x18;

  static constexpr std::uint32_t ORE = 1u << 3;   // SR[3]: overrun
  static constexpr std::uint32_t IDLE = 1u << 4;  // SR[4]: idle line detected
  static constexpr std::uint32_t RXNE = 1u << 5;  // SR[5]: read data register not empty
  static constexpr std::uint32_t TC = 1u << 6;    // SR[6]: transmission complete
  static constexpr std::uint32_t TXE = 1u << 7;   // SR[7]: transmit data register empty

  static constexpr std::uint32_t RE = 1u << 2;      // CR1[2]
  static constexpr std::uint32_t TE = 1u << 3;      // CR1[3]
  static constexpr std::uint32_t IDLEIE = 1u << 4;  // CR1[4]
  static constexpr std::uint32_t RXNEIE = 1u << 5;  // CR1[5]
  static constexpr std::uint32_t TCIE = 1u << 6;    // CR1[6]
  static constexpr std::uint32_t TXEIE = 1u << 7;   // CR1[7]
  static constexpr std::uint32_t M = 1u << 12;      // CR1[12]: 9 data bits
  static constexpr std::uint32_t UE = 1u << 13;     // CR1[13]
  static constexpr std::uint32_t DMAR = 1u << 6;    // CR3[6]
  static constexpr std::uint32_t DMAT = 1u << 7;    // CR3[7]

  // `tx_level` is told each level TX takes while the transmitter drives it,
  // and the cycle it took it.
  Usart(DeviceWiring device, std::function<void(bool level, std::uint64_t cycle)> tx_level, Misuse misuse);

  std::string name() const override { return "USART" + std::to_string(device_.number); }
  RegisterRead read(std::uint32_t offset) override;
  bool write(std::uint32_t offset, std::uint32_t value) override;
  RegisterRead peek(std::uint32_t offset) override;
  // SR holds until the next frame ends, the line turns idle, or RX is looked
  // at again.
  std::uint64_t read_stable_until(std::uint32_t offset) const override;
  void reset() override;

  // The next frame end, idle line, look at RX, or TX edge.
  std::uint64_t next_event() const override;
  void raise_due(std::uint64_t now) override;

  void connect(SerialWire* wire) { wire_ = wire; }
  // The requests to the DMA controller: TXE with DMAT, RXNE with DMAR.
  bool transmit_request() { return (registers_[CR3] & DMAT) && (status() & TXE); }
  bool receive_request() { return (registers_[CR3] & DMAR) && (status() & RXNE); }

 private:
  static constexpr std::uint64_t kNone = kNeverChanges;
  // The receiver's times: the frame on RX ends, the line turns idle, RX
  // (idle, a byte maybe to come) is asked again.
  enum class Event { FrameReceived, Idle, LookAgain, Count };

  bool running() const { return (registers_[CR1] & UE) != 0; }
  std::uint64_t data_bits() const { return (registers_[CR1] & M) ? 9 : 8; }
  std::uint64_t bit_cycles() const;
  std::uint64_t frame_cycles() const;
  bool tx_level_at(std::uint64_t cycle) const;
  std::uint64_t tx_level_since(std::uint64_t cycle) const;
  std::uint64_t next_tx_edge() const;
  std::uint32_t status();
  void catch_up();
  void start_frame(std::uint64_t at, bool preamble);
  void start_receiving(std::uint64_t at);
  void look_again(std::uint64_t now);
  void update_line();

  const DeviceWiring device_;
  const std::function<void(bool, std::uint64_t)> tx_level_;
  const Misuse misuse_;
  SerialWire* wire_ = nullptr;

  RegisterFile<GTPR / 4 + 1> registers_;  // BRR, CR1-CR3 and GTPR; SR and DR are worked out
  bool tc_ = true;
  bool sr_read_ = false;  // SR was read since the last DR access: the first half of a clear sequence

  // Transmitter: the data register, and the frame in the shift register.
  std::uint16_t tdr_ = 0;
  bool tdr_full_ = false;
  std::uint64_t frame_start_ = kNone;  // kNone: the shift register is empty
  std::uint16_t shifting_ = 0;
  bool preamble_ = false;  // the idle frame TE sends first
  bool line_ = true;       // TX as last told

  // Receiver: the frame on RX and the data register.
  TimedEvents<Event> events_;
  std::uint8_t rx_byte_ = 0;
  std::uint16_t rdr_ = 0;
  bool rxne_ = false, ore_ = false, idle_ = false;
};

}  // namespace vistrel::board
