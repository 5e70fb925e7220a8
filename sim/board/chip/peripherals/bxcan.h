// bxCAN, the basic extended CAN controller: three transmit mailboxes, two
// receive FIFOs of three messages behind 14 filter banks, the bit timing of
// BTR on PCLK1, and the modes the firmware asks for in MCR: sleep,
// initialisation, normal, and loopback and silent for tests. Frames take
// their time on the bus from their length, stuff bits included, at the bit
// rate; nothing is stepped bit by bit. What else is on the bus comes in
// through CanWire.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "board/interrupt_source.h"
#include "board/peripheral.h"
#include "board/register_table.h"
#include "board/timed_events.h"
#include "can_frame.h"
#include "device_wiring.h"

namespace vistrel::board {

// A frame another node sends, and the cycle it wants the bus from.
struct CanArrival {
  CanFrame frame;
  std::uint64_t cycle;
};

// The other nodes on the bus.
class CanWire {
 public:
  virtual ~CanWire() = default;
  // A frame goes over the bus from `start` to `end`, told as it starts:
  // the controller's own (`ours`) or another node's; for the controller's,
  // whether a node acknowledges it.
  virtual bool carried(const CanFrame& frame, bool ours, std::uint64_t start, std::uint64_t end) = 0;
  // The next frame another node has to send, without taking it; none when
  // no more will come.
  virtual std::optional<CanArrival> next_arrival() = 0;
  // That frame has gone over the bus, or was given up.
  virtual void take_arrival() = 0;
};

class BxCan : public Peripheral, public InterruptSource {
 public:
  static constexpr std::uint32_t MCR = 0x000;   // reset 0x0001'0002
  static constexpr std::uint32_t MSR = 0x004;   // reset 0x0000'0C02
  static constexpr std::uint32_t TSR = 0x008;   // reset 0x1C00'0000
  static constexpr std::uint32_t RF0R = 0x00C;  // RF1R follows at 0x010
  static constexpr std::uint32_t IER = 0x014;
  static constexpr std::uint32_t ESR = 0x018;
  static constexpr std::uint32_t BTR = 0x01C;    // reset 0x0123'0000; written in initialisation only
  static constexpr std::uint32_t TI0R = 0x180;   // TIxR, TDTxR, TDLxR, TDHxR at 0x180 + 0x10 x
  static constexpr std::uint32_t RI0R = 0x1B0;   // RIxR, RDTxR, RDLxR, RDHxR at 0x1B0 + 0x10 x
  static constexpr std::uint32_t FMR = 0x200;    // reset 0x2A1C'0E01
  static constexpr std::uint32_t FM1R = 0x204;   // 1: identifier list, 0: mask
  static constexpr std::uint32_t FS1R = 0x20C;   // 1: one 32-bit filter, 0: two 16-bit
  static constexpr std::uint32_t FFA1R = 0x214;  // the FIFO a bank's matches go to
  static constexpr std::uint32_t FA1R = 0x21C;   // active banks
  static constexpr std::uint32_t F0R1 = 0x240;   // FiR1, FiR2 at 0x240 + 8 i
  static constexpr int kBanks = 14;

  static constexpr std::uint32_t INRQ = 1u << 0;    // MCR[0]
  static constexpr std::uint32_t SLEEP = 1u << 1;   // MCR[1]
  static constexpr std::uint32_t TXFP = 1u << 2;    // MCR[2]: by request order, not identifier
  static constexpr std::uint32_t RFLM = 1u << 3;    // MCR[3]: a full FIFO keeps its messages
  static constexpr std::uint32_t NART = 1u << 4;    // MCR[4]: no automatic retransmission
  static constexpr std::uint32_t TTCM = 1u << 7;    // MCR[7]: time stamps
  static constexpr std::uint32_t RESET = 1u << 15;  // MCR[15]: master reset

  static constexpr std::uint32_t INAK = 1u << 0;   // MSR[0]
  static constexpr std::uint32_t SLAK = 1u << 1;   // MSR[1]
  static constexpr std::uint32_t ERRI = 1u << 2;   // MSR[2]
  static constexpr std::uint32_t WKUI = 1u << 3;   // MSR[3]: wake-up, which bus activity never sets here
  static constexpr std::uint32_t SLAKI = 1u << 4;  // MSR[4]
  static constexpr std::uint32_t TXM = 1u << 8;    // MSR[8]
  static constexpr std::uint32_t RXM = 1u << 9;    // MSR[9]
  static constexpr std::uint32_t SAMP = 1u << 10;  // MSR[10]
  static constexpr std::uint32_t RX = 1u << 11;    // MSR[11]

  static constexpr std::uint32_t TXRQ = 1u << 0;  // TIxR[0]
  static constexpr std::uint32_t RTR = 1u << 1;   // TIxR[1], RIxR[1]
  static constexpr std::uint32_t IDE = 1u << 2;   // TIxR[2], RIxR[2]

  static constexpr std::uint32_t LBKM = 1u << 30;  // BTR[30]: loopback
  static constexpr std::uint32_t SILM = 1u << 31;  // BTR[31]: silent

  static constexpr std::uint32_t FINIT = 1u << 0;  // FMR[0]

  // The four lines: USB_HP_CAN1_TX, USB_LP_CAN1_RX0, CAN1_RX1, CAN1_SCE. The
  // first two are shared with USB, so the chip sets them for the controller.
  enum class Line { Tx, Rx0, Rx1, Sce };
  using SetLine = std::function<void(Line line, bool request)>;

  // Told of each write the chip ignores, and why.
  using IgnoredWrite = std::function<void(std::uint32_t offset, std::uint32_t value, const std::string& why)>;

  // `device.irq` is unused: the controller has four lines, set through `set_line`.
  BxCan(DeviceWiring device, SetLine set_line, IgnoredWrite on_ignored_write);

  std::string name() const override { return "CAN1"; }
  RegisterRead read(std::uint32_t offset) override;
  bool write(std::uint32_t offset, std::uint32_t value) override;
  RegisterRead peek(std::uint32_t offset) override;
  std::uint64_t read_stable_until(std::uint32_t offset) const override;
  void reset() override;

  // The next mode change, frame start or frame end.
  std::uint64_t next_event() const override;
  void raise_due(std::uint64_t now) override;

  void connect(CanWire* wire) { wire_ = wire; }

 private:
  static constexpr std::uint64_t kNone = kNeverChanges;
  enum class Mode { Sleep, Init, Normal };
  // The frame on the bus ends; the mode MCR asks for is taken. A frame's
  // start is no slot: it follows from the mailboxes and the wire.
  enum class Event { FrameEnd, ModeChange, Count };
  // The mailbox's TIxR; TDTxR, TDLxR and TDHxR follow it.
  static constexpr std::uint32_t mailbox_at(int index) { return TI0R + 0x10 * static_cast<std::uint32_t>(index); }
  static constexpr std::uint32_t bank_at(int bank) { return F0R1 + 8 * static_cast<std::uint32_t>(bank); }
  // A transmit mailbox's request; its words are registers.
  struct Mailbox {
    bool pending = false;     // TXRQ set, not yet done
    std::uint64_t asked = 0;  // the cycle TXRQ was set
    std::uint64_t order = 0;  // the count of requests then, for TXFP
    bool abort = false;       // ABRQ while the frame is on the bus
  };
  struct Message {
    std::uint32_t rir = 0, rdtr = 0, rdlr = 0, rdhr = 0;
  };
  struct Fifo {
    std::array<Message, 3> messages{};
    int count = 0;
    bool full = false, overrun = false;
  };
  // The frame on the bus and whose it is: a mailbox's, or -1 another node's.
  // It ends at the FrameEnd event.
  struct OnBus {
    CanFrame frame;
    int mailbox = -1;
    std::uint64_t start = 0;
    bool acked = false;      // for a mailbox's: a node acknowledged it
    bool receiving = false;  // for another node's: the controller takes it
  };

  std::uint64_t bit_cycles() const;
  Mode requested() const;
  bool participating() const { return mode_ == Mode::Normal && !events_.pending(Event::ModeChange); }
  CanFrame mailbox_frame(int index) const;
  bool sends_before(int a, int b) const;
  int next_mailbox() const;
  bool may_send() const;
  std::uint64_t send_at() const;
  std::uint64_t arrival_at() const;
  std::uint16_t time_stamp(std::uint64_t cycle) const;
  void ask_mode();
  void change_mode(std::uint64_t at);
  void start_frame(std::uint64_t at);
  void finish_frame();
  void complete(int index, bool ok);
  void receive(const CanFrame& frame, std::uint64_t start);
  void catch_up();
  std::uint32_t status_register() const;
  std::uint32_t transmit_status() const;
  std::uint32_t fifo_register(int fifo) const;
  std::uint32_t error_status() const;
  void update_lines();
  void ignored(std::uint32_t offset, std::uint32_t value, const std::string& why) const;
  void reset_controller();
  void reset_filters();
  bool filters_writable(int bank) const { return (registers_[FMR] & FINIT) || !((registers_[FA1R] >> bank) & 1u); }

  const DeviceWiring device_;
  const SetLine set_line_;
  const IgnoredWrite on_ignored_write_;
  CanWire* wire_ = nullptr;

  // MCR, IER, BTR, the transmit mailboxes, the filters; MSR, TSR, RFxR,
  // ESR and the FIFOs' mailboxes are worked out
  RegisterFile<(F0R1 + 8 * kBanks) / 4> registers_;
  TimedEvents<Event> events_;
  Mode mode_ = Mode::Sleep;       // as MSR acknowledges it
  Mode next_mode_ = Mode::Sleep;  // the mode MCR asks for, at ModeChange
  std::uint64_t timer_from_ = 0;  // the time stamp counter's zero
  bool erri_ = false, slaki_ = false;

  std::array<Mailbox, 3> mailboxes_{};
  std::uint64_t requests_ = 0;
  std::array<bool, 3> rqcp_{}, txok_{}, alst_{}, terr_{};
  std::array<Fifo, 2> fifos_{};
  std::optional<OnBus> on_bus_;
  std::uint64_t bus_free_ = 0;  // the intermission after the last frame ends here

  std::uint32_t tec_ = 0, rec_ = 0, lec_ = 0;
};

}  // namespace vistrel::board
