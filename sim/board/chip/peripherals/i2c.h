// I2C in master mode: START and STOP conditions, the address byte and data
// bytes each 8 bits MSB first and an acknowledge bit, at the SCL rate CCR
// sets from PCLK1. The data register sits in front of (transmitting) or
// behind (receiving) a shift register; SCL is held low whenever the
// firmware has yet to act (SB, ADDR, BTF, AF), as the chip stretches it.
// What answers on the bus comes in through I2cWire, byte by byte; the SCL
// and SDA levels the bus takes go out bit by bit.
// In slave mode the peripheral answers a master elsewhere on the bus, whose
// transactions I2cWire also brings, at that master's SCL rate: its own
// address (OAR1, OAR2 with ENDUAL, the general call with ENGC), ADDR, the
// bytes it takes or sends, STOPF, AF, SCL stretched while the firmware is
// late.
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

// A transaction a master elsewhere on the bus makes: its address with a
// write of `write`, then (after a repeated START when there are both) a read
// of `read` bytes, acknowledging all but the last. No write and no read: the
// address alone, then STOP.
struct I2cTransfer {
  std::uint64_t start = 0;       // the cycle it wants its START at; later while the bus is busy
  std::uint64_t bit_cycles = 1;  // its SCL period
  std::uint8_t address = 0;      // 7 bits
  std::vector<std::uint8_t> write;
  unsigned read = 0;
};

// What the chip, as a slave, answered to an I2cTransfer.
struct I2cTransferResult {
  bool address_ack = false;       // the first address byte
  std::size_t written = 0;        // the bytes written that were acknowledged
  bool read_address_ack = false;  // the read's address, after a write
  std::vector<std::uint8_t> read;
};

// What lies on an I2C bus beyond the chip, at the byte level. Each call
// names the cycle of the acknowledge bit it answers (or of the condition).
class I2cWire {
 public:
  virtual ~I2cWire() = default;
  // A START (or repeated START) followed by this address byte: bits 7:1 the
  // address, bit 0 set for a read. True when a target acknowledges it.
  virtual bool address(std::uint8_t address_byte, std::uint64_t cycle) = 0;
  // A byte the master writes; true when the target acknowledges it.
  virtual bool write(std::uint8_t byte, std::uint64_t cycle) = 0;
  // The byte the addressed target puts on SDA; 0xFF when none does.
  virtual std::uint8_t read(std::uint64_t cycle) = 0;
  // A STOP condition.
  virtual void stop(std::uint64_t cycle) = 0;
  // The next transaction of a master elsewhere, the same one until
  // transfer_done(); none when no other master is on the bus.
  virtual std::optional<I2cTransfer> next_transfer() { return std::nullopt; }
  // That transaction has ended with its STOP at `cycle`.
  virtual void transfer_done(const I2cTransferResult&, std::uint64_t) {}
};

class I2c : public Peripheral, public InterruptSource {
 public:
  static constexpr std::uint32_t CR1 = 0x00;
  static constexpr std::uint32_t CR2 = 0x04;
  static constexpr std::uint32_t OAR1 = 0x08;
  static constexpr std::uint32_t OAR2 = 0x0C;
  static constexpr std::uint32_t DR = 0x10;
  static constexpr std::uint32_t SR1 = 0x14;
  static constexpr std::uint32_t SR2 = 0x18;
  static constexpr std::uint32_t CCR = 0x1C;    // CCR[15]: F/S, CCR[14]: DUTY, CCR[11:0]: CCR
  static constexpr std::uint32_t TRISE = 0x20;  // TRISE[5:0], reset 0x0002

  static constexpr std::uint32_t PE = 1u << 0;      // CR1[0]
  static constexpr std::uint32_t START = 1u << 8;   // CR1[8]
  static constexpr std::uint32_t STOP = 1u << 9;    // CR1[9]
  static constexpr std::uint32_t ACK = 1u << 10;    // CR1[10]
  static constexpr std::uint32_t ENGC = 1u << 6;    // CR1[6]: general call acknowledged
  static constexpr std::uint32_t POS = 1u << 11;    // CR1[11]: ACK applies to the next byte
  static constexpr std::uint32_t SWRST = 1u << 15;  // CR1[15]

  static constexpr std::uint32_t ITERREN = 1u << 8;   // CR2[8]
  static constexpr std::uint32_t ITEVTEN = 1u << 9;   // CR2[9]
  static constexpr std::uint32_t ITBUFEN = 1u << 10;  // CR2[10]
  static constexpr std::uint32_t DMAEN = 1u << 11;    // CR2[11]
  static constexpr std::uint32_t LAST = 1u << 12;     // CR2[12]: the next DMA end of transfer is the last byte

  static constexpr std::uint32_t SB = 1u << 0;    // SR1[0]: start condition generated
  static constexpr std::uint32_t ADDR = 1u << 1;  // SR1[1]: address sent and acknowledged
  static constexpr std::uint32_t BTF = 1u << 2;   // SR1[2]: byte transfer finished
  static constexpr std::uint32_t RXNE = 1u << 6;  // SR1[6]
  static constexpr std::uint32_t TXE = 1u << 7;   // SR1[7]
  static constexpr std::uint32_t BERR = 1u << 8;  // SR1[8]: bus error
  static constexpr std::uint32_t ARLO = 1u << 9;  // SR1[9]: arbitration lost
  static constexpr std::uint32_t AF = 1u << 10;   // SR1[10]: acknowledge failure

  static constexpr std::uint32_t MSL = 1u << 0;   // SR2[0]: master
  static constexpr std::uint32_t BUSY = 1u << 1;  // SR2[1]: the bus is between a START and a STOP
  static constexpr std::uint32_t TRA = 1u << 2;   // SR2[2]: transmitter

  // What only a slave sees.
  static constexpr std::uint32_t STOPF = 1u << 4;    // SR1[4]: STOP detected
  static constexpr std::uint32_t GENCALL = 1u << 4;  // SR2[4]: general call address received
  static constexpr std::uint32_t DUALF = 1u << 7;    // SR2[7]: OAR2 matched

  static constexpr std::uint32_t NOSTRETCH = 1u << 7;  // CR1[7]: a slave never holds SCL
  static constexpr std::uint32_t ADDMODE = 1u << 15;   // OAR1[15]: 10-bit slave address
  static constexpr std::uint32_t ENDUAL = 1u << 0;     // OAR2[0]: OAR2 answered too

  // The two lines as they stand, from `cycle` on.
  using Lines = std::function<void(bool scl, bool sda, std::uint64_t cycle)>;
  // The items the DMA channel serving reception has left to move.
  using DmaLeft = std::function<std::uint32_t()>;

  // Event interrupts on device.irq, error interrupts on the one after.
  I2c(DeviceWiring device, Lines lines, Misuse misuse, DmaLeft rx_dma_left);

  std::string name() const override { return "I2C" + std::to_string(device_.number); }
  RegisterRead read(std::uint32_t offset) override;
  bool write(std::uint32_t offset, std::uint32_t value) override;
  RegisterRead peek(std::uint32_t offset) override;
  std::uint64_t read_stable_until(std::uint32_t offset) const override;
  void reset() override;

  // The next condition or byte to end, or line edge.
  std::uint64_t next_event() const override;
  void raise_due(std::uint64_t now) override;

  void connect(I2cWire* wire) {
    wire_ = wire;
    listen(device_.cycles);
  }
  // PE: only then does the peripheral drive SCL and SDA.
  bool enabled() const { return (registers_[CR1] & PE) != 0; }
  bool transmit_request() { return (registers_[CR2] & DMAEN) && (status1() & TXE); }
  bool receive_request() { return (registers_[CR2] & DMAEN) && (status1() & RXNE); }

 private:
  static constexpr std::uint64_t kNone = kNeverChanges;
  // The phase under way on the bus ends (a slave waiting: its master's START).
  enum class Event { PhaseEnd, Count };
  // What the master is doing on the bus. Held: SCL low until the firmware acts.
  // Slave phases: the outside master's START and address, its bytes written
  // or read, its STOP. Idle waits for its next START.
  enum class Phase {
    Idle,
    Start,
    Held,
    Address,
    Transmit,
    Receive,
    Stop,
    SlaveAddress,
    SlaveReceive,
    SlaveTransmit,
    SlaveStop
  };

  std::uint64_t bit_cycles() const;
  std::uint32_t status1();
  void catch_up();
  void finish_phase(std::uint64_t at);
  void begin_start(std::uint64_t at);
  void begin_stop(std::uint64_t at);
  void begin_byte(Phase phase, std::uint64_t at, std::uint8_t byte, bool ack);
  void begin_receive(std::uint64_t at);
  void decide_ack();
  void go_on(std::uint64_t at);
  void edge(std::uint64_t cycle, bool scl, bool sda);
  void release_bus();
  void update_lines();
  void listen(std::uint64_t at);
  void await_transfer();
  bool answers(std::uint8_t address_byte);
  void slave_address(std::uint64_t at, bool read);
  void slave_addressed(std::uint64_t at);
  void slave_received(std::uint64_t at);
  void slave_sent(std::uint64_t at);
  void slave_go_on(std::uint64_t at);
  void slave_stop(std::uint64_t at);
  void slave_stopped(std::uint64_t at);

  const DeviceWiring device_;
  const Lines lines_;
  const Misuse misuse_;
  const DmaLeft rx_dma_left_;
  I2cWire* wire_ = nullptr;

  RegisterFile<TRISE / 4 + 1> registers_;  // CR1, CR2, OAR1, OAR2, CCR, TRISE; DR, SR1 and SR2 are worked out
  std::uint8_t dr_ = 0;
  bool dr_full_ = false;  // transmitting: DR not yet taken by the shift register
  bool sb_ = false, addr_ = false, txe_ = false, rxne_ = false, af_ = false, btf_ = false;
  std::uint32_t errors_ = 0;  // BERR, ARLO: no other master or glitch here raises them
  bool msl_ = false, busy_ = false, tra_ = false;
  bool sr1_read_ = false;  // the first half of the SB, ADDR and BTF clear sequences

  Phase phase_ = Phase::Idle;
  std::uint64_t phase_start_ = 0;
  TimedEvents<Event> events_;
  std::uint8_t shifting_ = 0;  // the byte in the shift register
  bool shift_full_ = false;    // receiving: a byte waits there for DR to be read
  bool ack_ = false;           // the byte's acknowledge bit: low (true) or high
  bool ack_decided_ = true;    // receiving: the master has chosen its acknowledge
  bool pos_ack_ = false;       // ACK at the last acknowledge, for POS

  // Slave mode: the outside master's transaction, waiting or under way.
  std::optional<I2cTransfer> transfer_;
  I2cTransferResult result_;
  std::uint64_t idle_since_ = 0;  // the cycle the bus last became free
  bool slave_ = false;            // under way: its START has come
  bool reading_ = false;          // in its read, after the write if any
  std::size_t done_ = 0;          // the bytes of the write or read so far
  bool given_up_ = false;         // a byte was not acknowledged: its STOP follows
  bool stopf_ = false, gencall_ = false, dualf_ = false;
  bool addmode_told_ = false;  // a slave set up as not modelled (10-bit, NOSTRETCH), told once

  std::deque<LineEdge> edges_;    // line changes still to show, in time order
  bool scl_ = true, sda_ = true;  // the levels last queued
  bool shown_scl_ = true, shown_sda_ = true;
};

}  // namespace vistrel::board
