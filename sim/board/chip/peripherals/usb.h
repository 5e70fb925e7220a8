// USB full-speed device: eight endpoint registers whose status and data
// toggle bits flip where a 1 is written and whose transfer flags clear where
// a 0 is, CNTR, ISTR, FNR, DADDR and BTABLE, and the 512-byte packet memory
// the CPU sees as 16-bit words at 32-bit spacing, holding the buffer
// descriptor table and the endpoints' buffers. The host on the far end of
// the cable comes in through UsbHostPort: it resets the bus, starts each
// frame and makes transactions, at cycles it gives; the model answers each
// as the endpoint registers say and raises USB_LP.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "board/interrupt_source.h"
#include "board/peripheral.h"
#include "board/register_table.h"
#include "device_wiring.h"

namespace vistrel::board {

// What the device answers a token with; None is no answer at all, which the
// host sees as a time-out.
enum class UsbHandshake { Ack, Nak, Stall, None };

// The device as the host drives it, one call per bus event or transaction.
class UsbFunction {
 public:
  virtual ~UsbFunction() = default;
  // Reset signalling on the bus has ended.
  virtual void bus_reset() = 0;
  virtual void start_of_frame(std::uint16_t frame) = 0;
  // The bus has carried nothing for 3 ms: the host stopped its frames.
  virtual void bus_idle() = 0;
  // A SETUP token and its eight data bytes (DATA0) to endpoint 0 of `address`.
  virtual UsbHandshake setup(std::uint8_t address, std::span<const std::uint8_t> data) = 0;
  virtual UsbHandshake out(std::uint8_t address, std::uint8_t endpoint, bool data1,
                           std::span<const std::uint8_t> data) = 0;
  // An IN token: Ack with the packet in `data` and its PID in `data1`, the
  // host acknowledging it; or the device's handshake.
  virtual UsbHandshake in(std::uint8_t address, std::uint8_t endpoint, std::vector<std::uint8_t>& data,
                          bool& data1) = 0;
};

// The host's end of the cable.
class UsbHostPort {
 public:
  virtual ~UsbHostPort() = default;
  // The first cycle at which the host does something on the bus that the
  // device is to see as it comes; kNeverChanges when it waits for nothing.
  // With `every_frame` each SOF is such an event; without, a host whose
  // polls change nothing may start frames unseen until the next act().
  virtual std::uint64_t next_action(bool every_frame) const = 0;
  // The next SOF's cycle; kNeverChanges while the bus has no frames.
  virtual std::uint64_t next_frame() const = 0;
  // Does on the bus, to `device`, what the host does up to `cycle`.
  virtual void act(UsbFunction& device, std::uint64_t cycle) = 0;
  // The transceiver was powered on or off (CNTR.PDWN), at the current cycle.
  virtual void transceiver_powered(bool on) = 0;
  // The firmware wrote an endpoint register: what the host's polls meet may
  // have changed.
  virtual void endpoints_changed() = 0;
};

class Usb : public Peripheral, public InterruptSource, public UsbFunction {
 public:
  static constexpr std::uint32_t EP0R = 0x00;  // EP0R..EP7R at 4-byte steps
  static constexpr std::uint32_t CNTR = 0x40;  // reset 0x0003
  static constexpr std::uint32_t ISTR = 0x44;
  static constexpr std::uint32_t FNR = 0x48;  // read-only
  static constexpr std::uint32_t DADDR = 0x4C;
  static constexpr std::uint32_t BTABLE = 0x50;
  // The packet memory, mapped with the registers: 256 halfwords, each in
  // the low half of a word.
  static constexpr std::uint32_t PMA = 0x400;
  static constexpr std::uint32_t kPmaBytes = 512;
  static constexpr std::uint32_t kSize = 0x800;

  // EPnR
  static constexpr std::uint32_t EA = 0xFu;             // EPnR[3:0]: endpoint address
  static constexpr std::uint32_t STAT_TX = 0x3u << 4;   // EPnR[5:4]: toggled by a 1
  static constexpr std::uint32_t DTOG_TX = 1u << 6;     // EPnR[6]: toggled by a 1
  static constexpr std::uint32_t CTR_TX = 1u << 7;      // EPnR[7]: cleared by a 0
  static constexpr std::uint32_t EP_KIND = 1u << 8;     // EPnR[8]: STATUS_OUT on a control endpoint
  static constexpr std::uint32_t EP_TYPE = 0x3u << 9;   // EPnR[10:9]: bulk, control, iso, interrupt
  static constexpr std::uint32_t SETUP = 1u << 11;      // EPnR[11]: read-only
  static constexpr std::uint32_t STAT_RX = 0x3u << 12;  // EPnR[13:12]: toggled by a 1
  static constexpr std::uint32_t DTOG_RX = 1u << 14;    // EPnR[14]: toggled by a 1
  static constexpr std::uint32_t CTR_RX = 1u << 15;     // EPnR[15]: cleared by a 0

  // CNTR
  static constexpr std::uint32_t FRES = 1u << 0;      // CNTR[0]: forced reset
  static constexpr std::uint32_t PDWN = 1u << 1;      // CNTR[1]: transceiver powered down
  static constexpr std::uint32_t ESOFM = 1u << 8;     // CNTR[8]
  static constexpr std::uint32_t SOFM = 1u << 9;      // CNTR[9]
  static constexpr std::uint32_t RESETM = 1u << 10;   // CNTR[10]
  static constexpr std::uint32_t SUSPM = 1u << 11;    // CNTR[11]
  static constexpr std::uint32_t WKUPM = 1u << 12;    // CNTR[12]
  static constexpr std::uint32_t ERRM = 1u << 13;     // CNTR[13]
  static constexpr std::uint32_t PMAOVRM = 1u << 14;  // CNTR[14]
  static constexpr std::uint32_t CTRM = 1u << 15;     // CNTR[15]

  // ISTR: [14:8] the flags, cleared by a 0, under the masks of the same bits of CNTR
  static constexpr std::uint32_t EP_ID = 0xFu;       // ISTR[3:0]: read-only
  static constexpr std::uint32_t DIR = 1u << 4;      // ISTR[4]: read-only, 1 for CTR_RX
  static constexpr std::uint32_t ESOF = 1u << 8;     // ISTR[8]
  static constexpr std::uint32_t SOF = 1u << 9;      // ISTR[9]
  static constexpr std::uint32_t RESET = 1u << 10;   // ISTR[10]
  static constexpr std::uint32_t SUSP = 1u << 11;    // ISTR[11]
  static constexpr std::uint32_t PMAOVR = 1u << 14;  // ISTR[14]
  static constexpr std::uint32_t CTR = 1u << 15;     // ISTR[15]: read-only, an endpoint's CTR set

  // FNR
  static constexpr std::uint32_t LCK = 1u << 13;   // FNR[13]: locked to the SOFs
  static constexpr std::uint32_t RXDP = 1u << 15;  // FNR[15]: D+ as received

  static constexpr std::uint32_t EF = 1u << 7;  // DADDR[7]: the function answers its address

  static constexpr std::uint32_t kUsbHz = 48'000'000;

  // The USB's requests on USB_LP_CAN1_RX0 and USB_HP_CAN1_TX, lines it
  // shares with CAN.
  using Requests = std::function<void(bool low_priority, bool high_priority)>;

  // `device.irq` is USB_LP_CAN1_RX0; `usb_hz` gives USBCLK as RCC makes it,
  // 0 while USBEN is clear.
  Usb(DeviceWiring device, Requests requests, std::function<std::uint32_t()> usb_hz, Misuse misuse);

  std::string name() const override { return "USB"; }
  RegisterRead read(std::uint32_t offset) override;
  bool write(std::uint32_t offset, std::uint32_t value) override;
  RegisterRead peek(std::uint32_t offset) override;
  // Everything holds until the host's next action; ISTR and FNR also until
  // the next SOF.
  std::uint64_t read_stable_until(std::uint32_t offset) const override;
  // Halfword writes of a register's low half, and of packet memory words.
  NarrowWrite narrow_write(std::uint32_t offset) const override;
  void reset() override;

  std::uint64_t next_event() const override;
  void raise_due(std::uint64_t now) override;

  void connect(UsbHostPort* host) { host_ = host; }

  void bus_reset() override;
  void start_of_frame(std::uint16_t frame) override;
  void bus_idle() override;
  UsbHandshake setup(std::uint8_t address, std::span<const std::uint8_t> data) override;
  UsbHandshake out(std::uint8_t address, std::uint8_t endpoint, bool data1,
                   std::span<const std::uint8_t> data) override;
  UsbHandshake in(std::uint8_t address, std::uint8_t endpoint, std::vector<std::uint8_t>& data, bool& data1) override;

 private:
  static constexpr int kEndpoints = 8;

  bool powered() const { return !(registers_[CNTR] & PDWN); }
  bool answering() const { return !(registers_[CNTR] & (PDWN | FRES)) && usb_hz_() != 0; }
  std::uint32_t& epr(int endpoint) { return registers_[EP0R + 4 * static_cast<std::uint32_t>(endpoint)]; }
  std::uint32_t epr(int endpoint) const { return registers_[EP0R + 4 * static_cast<std::uint32_t>(endpoint)]; }
  int endpoint_for(std::uint8_t address, std::uint8_t endpoint) const;
  std::uint16_t descriptor(int endpoint, int entry) const;
  void set_descriptor(int endpoint, int entry, std::uint16_t value);
  std::uint32_t rx_capacity(int endpoint) const;
  std::uint8_t pma_byte(std::uint32_t address) const;
  void set_pma_byte(std::uint32_t address, std::uint8_t byte);
  void receive(int endpoint, std::span<const std::uint8_t> data);
  void usb_reset();
  std::uint32_t istr() const;
  void write_endpoint(int endpoint, std::uint32_t value);
  void write_cntr(std::uint32_t value);
  void catch_up();
  void update_lines();

  const DeviceWiring device_;
  const Requests requests_;
  const std::function<std::uint32_t()> usb_hz_;
  const Misuse misuse_;
  UsbHostPort* host_ = nullptr;

  RegisterFile<BTABLE / 4 + 1> registers_;  // EPnR, CNTR, ISTR's flags, FNR, DADDR, BTABLE
  std::array<std::uint16_t, kPmaBytes / 2> pma_{};
};

}  // namespace vistrel::board
