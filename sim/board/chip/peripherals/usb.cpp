#include "usb.h"

#include <algorithm>
#include <cstdio>

namespace vistrel::board {

namespace {
constexpr std::uint32_t kToggled = Usb::DTOG_RX | Usb::STAT_RX | Usb::DTOG_TX | Usb::STAT_TX;
constexpr std::uint32_t kClearedByZero = Usb::CTR_RX | Usb::CTR_TX;
constexpr std::uint32_t kWritten = Usb::EP_TYPE | Usb::EP_KIND | Usb::EA;
constexpr std::uint32_t kIstrFlags = 0x7F00;

// The eight endpoint registers, then CNTR to BTABLE. Each takes a halfword
// write of its low half, the high half as zeros.
constexpr std::size_t kRows = 8 + 5;
constexpr std::array<Register, kRows> registers() {
  std::array<Register, kRows> rows{};
  for (std::uint32_t n = 0; n < 8; ++n) {
    // EPnR[15]: CTR_RX, EPnR[14]: DTOG_RX, EPnR[13:12]: STAT_RX, EPnR[11]: SETUP, EPnR[10:9]: EP_TYPE,
    // EPnR[8]: EP_KIND, EPnR[7]: CTR_TX, EPnR[6]: DTOG_TX, EPnR[5:4]: STAT_TX, EPnR[3:0]: EA; the
    // toggles flip by a 1, the CTRs clear by a 0
    rows[n] = {Usb::EP0R + 4 * n, "EPnR", 0, kToggled | kClearedByZero | kWritten, NarrowWrite::Lanes};
  }
  // CNTR[15]: CTRM, CNTR[14]: PMAOVRM, CNTR[13]: ERRM, CNTR[12]: WKUPM, CNTR[11]: SUSPM, CNTR[10]: RESETM,
  // CNTR[9]: SOFM, CNTR[8]: ESOFM, CNTR[4]: RESUME, CNTR[3]: FSUSP, CNTR[2]: LP_MODE, CNTR[1]: PDWN,
  // CNTR[0]: FRES
  rows[8] = {Usb::CNTR, "CNTR", Usb::PDWN | Usb::FRES, 0xFF1F, NarrowWrite::Lanes};
  // ISTR[15]: CTR, ISTR[14:8]: PMAOVR, ERR, WKUP, SUSP, RESET, SOF, ESOF, cleared by a 0; ISTR[4]: DIR,
  // ISTR[3:0]: EP_ID; the file keeps the flags, CTR, DIR and EP_ID follow the endpoints
  rows[9] = {Usb::ISTR, "ISTR", 0, kIstrFlags, NarrowWrite::Lanes};
  // FNR[15]: RXDP, FNR[14]: RXDM, FNR[13]: LCK, FNR[12:11]: LSOF, FNR[10:0]: FN; read-only
  rows[10] = {Usb::FNR, "FNR", 0, 0, NarrowWrite::Lanes};
  rows[11] = {Usb::DADDR, "DADDR", 0, 0xFF, NarrowWrite::Lanes};      // DADDR[7]: EF, DADDR[6:0]: ADD
  rows[12] = {Usb::BTABLE, "BTABLE", 0, 0xFFF8, NarrowWrite::Lanes};  // BTABLE[15:3]
  return rows;
}
constexpr auto kRegisters = registers();

// STAT_RX and STAT_TX: what the endpoint answers
constexpr std::uint32_t kDisabled = 0, kStall = 1, kNak = 2, kValid = 3;
constexpr std::uint32_t STAT_TX_SHIFT = 4, STAT_RX_SHIFT = 12;
constexpr std::uint32_t EP_TYPE_SHIFT = 9;
constexpr std::uint32_t kBulk = 0, kControl = 1, kIsochronous = 2;

// The buffer descriptor table: per endpoint ADDRn_TX, COUNTn_TX, ADDRn_RX,
// COUNTn_RX, halfwords at BTABLE + 8n.
constexpr int ADDR_TX = 0, COUNT_TX = 1, ADDR_RX = 2, COUNT_RX = 3;
constexpr std::uint16_t kCountField = 0x3FF;  // COUNTn_xx[9:0]
constexpr std::uint16_t BL_SIZE = 1u << 15;   // COUNTn_RX[15]: blocks of 32 bytes, else of 2
constexpr int NUM_BLOCK_SHIFT = 10;           // COUNTn_RX[14:10]

std::uint32_t stat_rx(std::uint32_t epr) { return (epr & Usb::STAT_RX) >> STAT_RX_SHIFT; }
std::uint32_t stat_tx(std::uint32_t epr) { return (epr & Usb::STAT_TX) >> STAT_TX_SHIFT; }
std::uint32_t type_of(std::uint32_t epr) { return (epr & Usb::EP_TYPE) >> EP_TYPE_SHIFT; }
std::uint32_t with_stat_rx(std::uint32_t epr, std::uint32_t stat) {
  return (epr & ~Usb::STAT_RX) | (stat << STAT_RX_SHIFT);
}
std::uint32_t with_stat_tx(std::uint32_t epr, std::uint32_t stat) {
  return (epr & ~Usb::STAT_TX) | (stat << STAT_TX_SHIFT);
}
UsbHandshake refusal(std::uint32_t stat) {
  if (stat == kStall) return UsbHandshake::Stall;
  return stat == kNak ? UsbHandshake::Nak : UsbHandshake::None;
}
}  // namespace

Usb::Usb(DeviceWiring device, Requests requests, std::function<std::uint32_t()> usb_hz, Misuse misuse)
    : device_(std::move(device)),
      requests_(std::move(requests)),
      usb_hz_(std::move(usb_hz)),
      misuse_(std::move(misuse)),
      registers_(kRegisters) {}

// ---- Packet memory

std::uint16_t Usb::descriptor(int endpoint, int entry) const {
  return pma_[((registers_[BTABLE] + 8 * static_cast<std::uint32_t>(endpoint) + 2 * static_cast<std::uint32_t>(entry)) &
               (kPmaBytes - 1)) /
              2];
}

void Usb::set_descriptor(int endpoint, int entry, std::uint16_t value) {
  pma_[((registers_[BTABLE] + 8 * static_cast<std::uint32_t>(endpoint) + 2 * static_cast<std::uint32_t>(entry)) &
        (kPmaBytes - 1)) /
       2] = value;
}

// COUNTn_RX's BL_SIZE and NUM_BLOCK: NUM_BLOCK blocks of 2 bytes, or
// NUM_BLOCK + 1 of 32.
std::uint32_t Usb::rx_capacity(int endpoint) const {
  const std::uint16_t count = descriptor(endpoint, COUNT_RX);
  const std::uint32_t blocks = (count >> NUM_BLOCK_SHIFT) & 0x1F;
  return (count & BL_SIZE) ? 32 * (blocks + 1) : 2 * blocks;
}

std::uint8_t Usb::pma_byte(std::uint32_t address) const {
  const std::uint16_t word = pma_[(address & (kPmaBytes - 1)) / 2];
  return static_cast<std::uint8_t>((address & 1) ? word >> 8 : word);
}

void Usb::set_pma_byte(std::uint32_t address, std::uint8_t byte) {
  std::uint16_t& word = pma_[(address & (kPmaBytes - 1)) / 2];
  word = (address & 1) ? static_cast<std::uint16_t>((word & 0x00FF) | (byte << 8))
                       : static_cast<std::uint16_t>((word & 0xFF00) | byte);
}

// The packet into the endpoint's reception buffer and its length into
// COUNTn_RX, whose block fields stay.
void Usb::receive(int endpoint, std::span<const std::uint8_t> data) {
  const std::uint32_t at = descriptor(endpoint, ADDR_RX) & ~1u;
  for (std::size_t i = 0; i < data.size(); ++i) set_pma_byte(at + static_cast<std::uint32_t>(i), data[i]);
  const std::uint16_t count = descriptor(endpoint, COUNT_RX);
  set_descriptor(endpoint, COUNT_RX, static_cast<std::uint16_t>((count & ~kCountField) | data.size()));
}

// ---- The bus, as the host drives it

// A USB reset, from the bus or FRES: the endpoints disabled, the address 0
// and the function off until the firmware sets EF again.
void Usb::usb_reset() {
  for (int n = 0; n < kEndpoints; ++n) epr(n) = 0;
  registers_[DADDR] = 0;
  registers_[FNR] = 0;
  registers_[ISTR] |= RESET;
}

void Usb::bus_reset() {
  if (powered()) usb_reset();
}

void Usb::start_of_frame(std::uint16_t frame) {
  if (!answering()) return;
  registers_[FNR] = RXDP | LCK | (frame & 0x7FFu);
  registers_[ISTR] |= SOF;
}

// An SOF missed sets ESOF; 3 ms without traffic, SUSP.
void Usb::bus_idle() {
  if (!answering()) return;
  registers_[ISTR] |= ESOF | SUSP;
  update_lines();
}

// The endpoint register whose EA is `endpoint`, while the function answers
// `address`; -1 when none does.
int Usb::endpoint_for(std::uint8_t address, std::uint8_t endpoint) const {
  const std::uint32_t daddr = registers_[DADDR];
  if (!answering() || !(daddr & EF) || (daddr & 0x7F) != address) return -1;
  for (int n = 0; n < kEndpoints; ++n)
    if ((epr(n) & EA) == endpoint) return n;
  return -1;
}

// A SETUP is taken whatever STAT_RX holds but DISABLED, unless the last
// reception is still unacknowledged (CTR_RX): then it gets no answer and the
// host sends it again. Both toggles go to 1 for the data and status stages,
// and both directions to NAK until the firmware has read the request.
UsbHandshake Usb::setup(std::uint8_t address, std::span<const std::uint8_t> data) {
  const int n = endpoint_for(address, 0);
  if (n < 0) return UsbHandshake::None;
  std::uint32_t& epr = this->epr(n);
  if (type_of(epr) != kControl || stat_rx(epr) == kDisabled || (epr & CTR_RX)) return UsbHandshake::None;
  if (data.size() > rx_capacity(n)) {
    registers_[ISTR] |= PMAOVR;
    return UsbHandshake::None;
  }
  receive(n, data);
  epr = with_stat_tx(with_stat_rx(epr, kNak), kNak) | SETUP | CTR_RX | DTOG_RX | DTOG_TX;
  update_lines();
  return UsbHandshake::Ack;
}

// OUT to a VALID endpoint: the data taken, DTOG_RX toggled, STAT_RX to NAK.
// A packet with the toggle already seen is a retry whose ACK was lost: it is
// acknowledged and dropped. STATUS_OUT stalls a status stage with data.
UsbHandshake Usb::out(std::uint8_t address, std::uint8_t endpoint, bool data1, std::span<const std::uint8_t> data) {
  const int n = endpoint_for(address, endpoint);
  if (n < 0) return UsbHandshake::None;
  std::uint32_t& epr = this->epr(n);
  if (stat_rx(epr) != kValid) return refusal(stat_rx(epr));
  if (type_of(epr) == kControl && (epr & EP_KIND) && !data.empty()) return UsbHandshake::Stall;
  if (data1 != ((epr & DTOG_RX) != 0)) return UsbHandshake::Ack;
  if (data.size() > rx_capacity(n)) {
    registers_[ISTR] |= PMAOVR;
    update_lines();
    return UsbHandshake::None;
  }
  receive(n, data);
  epr = (with_stat_rx(epr, kNak) ^ DTOG_RX) & ~SETUP;
  epr |= CTR_RX;
  update_lines();
  return UsbHandshake::Ack;
}

// IN from a VALID endpoint: COUNTn_TX bytes from ADDRn_TX with the PID
// DTOG_TX gives; the host's ACK toggles DTOG_TX and sets STAT_TX to NAK.
UsbHandshake Usb::in(std::uint8_t address, std::uint8_t endpoint, std::vector<std::uint8_t>& data, bool& data1) {
  const int n = endpoint_for(address, endpoint);
  if (n < 0) return UsbHandshake::None;
  std::uint32_t& epr = this->epr(n);
  if (stat_tx(epr) != kValid) return refusal(stat_tx(epr));
  const std::uint32_t at = descriptor(n, ADDR_TX) & ~1u;
  const std::uint32_t count = descriptor(n, COUNT_TX) & kCountField;
  data.clear();
  for (std::uint32_t i = 0; i < count; ++i) data.push_back(pma_byte(at + i));
  data1 = (epr & DTOG_TX) != 0;
  epr = (with_stat_tx(epr, kNak) ^ DTOG_TX) | CTR_TX;
  update_lines();
  return UsbHandshake::Ack;
}

// ---- Registers

// CTR, DIR and EP_ID name the endpoint of highest priority with a transfer
// done: the lowest numbered.
std::uint32_t Usb::istr() const {
  std::uint32_t value = registers_[ISTR];
  for (int n = 0; n < kEndpoints; ++n) {
    const std::uint32_t epr = this->epr(n);
    if (!(epr & (CTR_RX | CTR_TX))) continue;
    value |= CTR | static_cast<std::uint32_t>(n) | ((epr & CTR_RX) ? DIR : 0);
    break;
  }
  return value;
}

void Usb::catch_up() {
  if (host_) host_->act(*this, device_.cycles);
}

// USB_LP takes every event of an endpoint that is neither isochronous nor
// double-buffered, and the ISTR flags CNTR unmasks; those endpoints are not
// modelled, so USB_HP stays low.
void Usb::update_lines() { requests_((istr() & registers_[CNTR] & (CTR | kIstrFlags)) != 0, false); }

RegisterRead Usb::peek(std::uint32_t offset) {
  if (offset >= PMA && offset < kSize) return (offset & 3) ? 0u : std::uint32_t{pma_[(offset - PMA) / 4]};
  if (offset == ISTR) return istr();
  return registers_.read(offset);
}

RegisterRead Usb::read(std::uint32_t offset) {
  catch_up();
  const auto value = peek(offset);
  update_lines();
  return value;
}

// EPnR: DTOG and STAT flip where a 1 is written, CTR_RX and CTR_TX clear
// where a 0 is, SETUP is read-only, EP_TYPE, EP_KIND and EA take the value.
void Usb::write_endpoint(int endpoint, std::uint32_t value) {
  std::uint32_t& epr = this->epr(endpoint);
  const std::uint32_t next =
      ((epr ^ value) & kToggled) | (epr & value & kClearedByZero) | (value & kWritten) | (epr & SETUP);
  const bool double_buffered = type_of(next) == kBulk && (next & EP_KIND);
  if ((type_of(next) == kIsochronous || double_buffered) && misuse_) {
    char text[128];
    std::snprintf(text, sizeof text, "EP%dR set %s: the model has single-buffered endpoints only", endpoint,
                  double_buffered ? "a double-buffered bulk endpoint" : "an isochronous endpoint");
    misuse_(EP0R + 4 * static_cast<std::uint32_t>(endpoint), text);
  }
  epr = next;
}

// FRES resets the USB as reset signalling does, and holds it so; PDWN powers
// the transceiver. The USB needs USBCLK at 48 MHz to leave reset.
void Usb::write_cntr(std::uint32_t value) {
  const bool was_powered = powered();
  registers_.write(CNTR, value);
  if (registers_[CNTR] & FRES) usb_reset();
  if (!(registers_[CNTR] & (FRES | PDWN)) && usb_hz_() != kUsbHz && misuse_) {
    char text[192];
    std::snprintf(text, sizeof text,
                  "the USB leaves reset with USBCLK at %.3f MHz: it needs 48 MHz (PLLCLK 72 MHz with USBPRE 0, "
                  "or 48 MHz with USBPRE 1)",
                  usb_hz_() / 1e6);
    misuse_(CNTR, text);
  }
  if (powered() != was_powered && host_) host_->transceiver_powered(powered());
}

bool Usb::write(std::uint32_t offset, std::uint32_t value) {
  if (offset & 3) return false;
  catch_up();
  if (offset >= PMA && offset < kSize) {
    pma_[(offset - PMA) / 4] = static_cast<std::uint16_t>(value);
  } else if (offset < CNTR) {
    write_endpoint(static_cast<int>(offset / 4), value & 0xFFFF);
    if (host_) host_->endpoints_changed();
  } else {
    switch (offset) {
      case CNTR:
        write_cntr(value);
        break;
      case ISTR:  // ISTR[14:8]: cleared by a 0; CTR, DIR and EP_ID follow the endpoints
        registers_[ISTR] &= value | ~kIstrFlags;
        break;
      default:
        if (!registers_.holds(offset)) return false;
        registers_.write(offset, value);  // DADDR, BTABLE; FNR is read-only
        break;
    }
  }
  update_lines();
  return true;
}

NarrowWrite Usb::narrow_write(std::uint32_t offset) const {
  return offset >= PMA ? NarrowWrite::Merged : registers_.narrow_write(offset);
}

std::uint64_t Usb::read_stable_until(std::uint32_t offset) const {
  if (host_ && (offset == ISTR || offset == FNR)) return std::min(next_event(), host_->next_frame());
  return next_event();
}

// An SOF is an event only while it raises USB_LP.
std::uint64_t Usb::next_event() const {
  return host_ ? host_->next_action((registers_[CNTR] & SOFM) != 0) : kNeverChanges;
}

void Usb::raise_due(std::uint64_t) {
  catch_up();
  update_lines();
}

void Usb::reset() {
  const bool was_powered = powered();
  registers_.reset();
  pma_.fill(0);
  update_lines();
  if (was_powered && host_) host_->transceiver_powered(false);
}

}  // namespace vistrel::board
