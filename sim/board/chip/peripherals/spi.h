// SPI in master mode: frames of 8 or 16 bits, MSB or LSB first, at the bit
// rate PCLK/2^(BR+1), the clock's idle level and sampling edge from CPOL and
// CPHA. DR writes go to a transmit buffer in front of the shift register,
// received frames to a receive buffer behind it. What answers on MISO comes
// in through SpiWire, frame by frame; SCK, MOSI and NSS go out edge by edge.
// In slave mode (MSTR 0) a master elsewhere clocks the frames: SpiWire
// brings its transfers, the peripheral takes them while it is selected (NSS
// low, or SSI low with SSM) and puts its transmit buffer on MISO.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "board/interrupt_source.h"
#include "board/peripheral.h"
#include "board/register_table.h"
#include "board/timed_events.h"
#include "device_wiring.h"

namespace vistrel::board {

// A transfer a master elsewhere clocks: its chip select falls at `select`;
// half an SCK period later the bits of `mosi` follow, one a period, and it
// rises half a period after the last.
struct SpiTransfer {
  std::uint64_t select = 0;
  std::uint64_t bit_cycles = 2;
  bool on_nss = false;     // its chip select is the peripheral's NSS pin
  std::uint32_t mode = 0;  // CPOL and CPHA as the master clocks: CR1[1:0]'s bits
  std::vector<bool> mosi;
};

// What lies beyond MOSI and MISO, at the frame level.
class SpiWire {
 public:
  virtual ~SpiWire() = default;
  // A frame of `bits` bits shifted out from `cycle` on, first bit in the
  // highest place; returns the frame MISO carried back in the same order.
  virtual std::uint16_t exchange(std::uint16_t mosi, int bits, std::uint64_t cycle) = 0;
  // The next transfer of a master elsewhere, the same one until
  // transfer_done(); none when there is no such master.
  virtual std::optional<SpiTransfer> next_transfer() { return std::nullopt; }
  // Its chip select has risen at `cycle`; MISO carried `miso`, 1s where the
  // peripheral did not drive it.
  virtual void transfer_done(const std::vector<bool>&, std::uint64_t) {}
};

class Spi : public Peripheral, public InterruptSource {
 public:
  static constexpr std::uint32_t CR1 = 0x00;
  static constexpr std::uint32_t CR2 = 0x04;
  static constexpr std::uint32_t SR = 0x08;
  static constexpr std::uint32_t DR = 0x0C;
  static constexpr std::uint32_t CRCPR = 0x10;   // reset 0x0007
  static constexpr std::uint32_t RXCRCR = 0x14;  // read-only
  static constexpr std::uint32_t TXCRCR = 0x18;  // read-only

  static constexpr std::uint32_t CPHA = 1u << 0;       // CR1[0]: data captured on the second edge
  static constexpr std::uint32_t CPOL = 1u << 1;       // CR1[1]: SCK idles high
  static constexpr std::uint32_t MSTR = 1u << 2;       // CR1[2]
  static constexpr std::uint32_t BR_SHIFT = 3;         // CR1[5:3]: PCLK / 2^(BR+1)
  static constexpr std::uint32_t SPE = 1u << 6;        // CR1[6]
  static constexpr std::uint32_t LSBFIRST = 1u << 7;   // CR1[7]
  static constexpr std::uint32_t SSI = 1u << 8;        // CR1[8]: the NSS level when SSM
  static constexpr std::uint32_t SSM = 1u << 9;        // CR1[9]
  static constexpr std::uint32_t RXONLY = 1u << 10;    // CR1[10]
  static constexpr std::uint32_t DFF = 1u << 11;       // CR1[11]: 16-bit frames
  static constexpr std::uint32_t CRCEN = 1u << 13;     // CR1[13]
  static constexpr std::uint32_t BIDIOE = 1u << 14;    // CR1[14]
  static constexpr std::uint32_t BIDIMODE = 1u << 15;  // CR1[15]

  static constexpr std::uint32_t RXDMAEN = 1u << 0;  // CR2[0]
  static constexpr std::uint32_t TXDMAEN = 1u << 1;  // CR2[1]
  static constexpr std::uint32_t SSOE = 1u << 2;     // CR2[2]: NSS driven low while the master is on
  static constexpr std::uint32_t ERRIE = 1u << 5;    // CR2[5]
  static constexpr std::uint32_t RXNEIE = 1u << 6;   // CR2[6]
  static constexpr std::uint32_t TXEIE = 1u << 7;    // CR2[7]

  static constexpr std::uint32_t RXNE = 1u << 0;  // SR[0]
  static constexpr std::uint32_t TXE = 1u << 1;   // SR[1]
  static constexpr std::uint32_t MODF = 1u << 5;  // SR[5]: mode fault
  static constexpr std::uint32_t OVR = 1u << 6;   // SR[6]: overrun
  static constexpr std::uint32_t BSY = 1u << 7;   // SR[7]

  // SCK, MOSI and NSS as the peripheral drives them, from `cycle` on.
  using Lines = std::function<void(bool sck, bool mosi, bool nss, std::uint64_t cycle)>;

  Spi(DeviceWiring device, Lines lines, Misuse misuse);

  std::string name() const override { return "SPI" + std::to_string(device_.number); }
  RegisterRead read(std::uint32_t offset) override;
  bool write(std::uint32_t offset, std::uint32_t value) override;
  RegisterRead peek(std::uint32_t offset) override;
  std::uint64_t read_stable_until(std::uint32_t offset) const override;
  void reset() override;

  std::uint64_t next_event() const override;
  void raise_due(std::uint64_t now) override;

  void connect(SpiWire* wire) {
    wire_ = wire;
    await_transfer();
  }
  // SPE in master mode: only then does the peripheral drive its pins.
  bool driving() const { return (registers_[CR1] & SPE) && (registers_[CR1] & MSTR); }
  bool transmit_request() { return (registers_[CR2] & TXDMAEN) && (status() & TXE); }
  bool receive_request() { return (registers_[CR2] & RXDMAEN) && (status() & RXNE); }

 private:
  static constexpr std::uint64_t kNone = kNeverChanges;
  // A frame on the wires ends; a slave selection's chip select rises. A
  // master's select falling is not one: its cycle is the wire's, asked again
  // as the clock runs.
  enum class Event { FrameEnd, SelectionEnd, Count };

  int bits() const { return (registers_[CR1] & DFF) ? 16 : 8; }
  std::uint64_t half_bit_cycles() const;
  std::uint32_t status();
  void catch_up();
  void frame_ended(std::uint64_t end);
  void begin_frame(std::uint64_t at);
  std::uint64_t selection_start() const;
  std::uint64_t next_change() const;
  void await_transfer();
  void begin_selection(std::uint64_t at);
  void begin_slave_frame();
  void end_selection(std::uint64_t at);
  void edge(std::uint64_t cycle, bool sck, bool mosi);
  void update_lines();

  const DeviceWiring device_;
  const Lines lines_;
  const Misuse misuse_;
  SpiWire* wire_ = nullptr;

  RegisterFile<TXCRCR / 4 + 1> registers_;  // CR1, CR2 and CRCPR; SR, DR and the CRCs are worked out
  TimedEvents<Event> events_;
  std::uint16_t tx_ = 0, rx_ = 0;  // the transmit and receive buffers
  bool tx_full_ = false, rxne_ = false, ovr_ = false, modf_ = false;
  bool ovr_sr_read_ = false;    // SR read with OVR set: the DR read that follows clears it
  bool modf_sr_read_ = false;   // SR read with MODF set: the CR1 write that follows clears it
  std::uint16_t incoming_ = 0;  // the frame MISO carries during the one shifting

  // Slave mode: the outside master's transfer, waiting or under way.
  std::optional<SpiTransfer> transfer_;
  bool slave_active_ = false;  // its chip select is low
  bool selected_ = false;      // and the peripheral takes part
  std::size_t bit_ = 0;        // its bits shifted so far
  std::vector<bool> miso_;     // what the peripheral sent back
  std::uint16_t shift_ = 0;    // the shift register: a frame received, or the next to send

  std::deque<LineEdge> edges_;  // line changes still to show, in time order
  bool sck_ = false, mosi_ = false, nss_ = true;
};

}  // namespace vistrel::board
