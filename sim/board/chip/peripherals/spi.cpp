#include "spi.h"

#include <algorithm>

namespace vistrel::board {

namespace {
constexpr Register kRegisters[] = {
    // CR1[15]: BIDIMODE, CR1[14]: BIDIOE, CR1[13]: CRCEN, CR1[12]: CRCNEXT, CR1[11]: DFF, CR1[10]: RXONLY,
    // CR1[9]: SSM, CR1[8]: SSI, CR1[7]: LSBFIRST, CR1[6]: SPE, CR1[5:3]: BR, CR1[2]: MSTR, CR1[1]: CPOL,
    // CR1[0]: CPHA
    {Spi::CR1, "CR1", 0, 0xFFFF},
    // CR2[7]: TXEIE, CR2[6]: RXNEIE, CR2[5]: ERRIE, CR2[2]: SSOE, CR2[1]: TXDMAEN, CR2[0]: RXDMAEN
    {Spi::CR2, "CR2", 0, 0x00E7},
    // SR[7]: BSY, SR[6]: OVR, SR[5]: MODF, SR[1]: TXE, SR[0]: RXNE; none clears by a write
    {Spi::SR, "SR", Spi::TXE},
    {Spi::DR, "DR"},                   // DR[15:0]: the transmit buffer written, the receive buffer read
    {Spi::CRCPR, "CRCPR", 7, 0xFFFF},  // CRCPR[15:0]: CRCPOLY
    // RXCRCR[15:0], TXCRCR[15:0]: read-only, 0: CRCEN is refused, so no CRC is ever computed
    {Spi::RXCRCR, "RXCRCR"},
    {Spi::TXCRCR, "TXCRCR"},
};
constexpr std::uint32_t BR_MASK = 7u << Spi::BR_SHIFT;

// The frame's bits in the opposite order, for LSB first.
std::uint16_t reversed(std::uint16_t frame, int bits) {
  std::uint16_t out = 0;
  for (int i = 0; i < bits; ++i)
    if (frame & (1u << i)) out = static_cast<std::uint16_t>(out | (1u << (bits - 1 - i)));
  return out;
}
}  // namespace

Spi::Spi(DeviceWiring device, Lines lines, Misuse misuse)
    : device_(std::move(device)), lines_(std::move(lines)), misuse_(std::move(misuse)), registers_(kRegisters) {}

// Half an SCK period, 2^BR clocks of the peripheral's PCLK.
std::uint64_t Spi::half_bit_cycles() const {
  return (std::uint64_t{1} << ((registers_[CR1] & BR_MASK) >> BR_SHIFT)) * device_.tick_cycles();
}

void Spi::edge(std::uint64_t cycle, bool sck, bool mosi) {
  if (sck == sck_ && mosi == mosi_) return;
  sck_ = sck;
  mosi_ = mosi;
  edges_.push_back({cycle, sck, mosi});
}

// The transmit buffer moves to the shift register: TXE again, and the frame
// goes out bit by bit. CPHA 0: each bit on MOSI half a bit before its
// leading edge; CPHA 1: on its leading edge. The wire answers the whole
// frame as it begins.
void Spi::begin_frame(std::uint64_t at) {
  const int n = bits();
  const std::uint32_t cr1 = registers_[CR1];
  const bool lsb = cr1 & LSBFIRST;
  const bool idle = cr1 & CPOL;
  const std::uint64_t half = half_bit_cycles();
  const std::uint16_t frame = static_cast<std::uint16_t>(n == 8 ? tx_ & 0xFF : tx_);
  const std::uint16_t line = lsb ? reversed(frame, n) : frame;
  tx_full_ = false;
  for (int i = 0; i < n; ++i) {
    const bool bit = (line >> (n - 1 - i)) & 1;
    const std::uint64_t start = at + 2 * half * static_cast<std::uint64_t>(i);
    if (cr1 & CPHA) {
      edge(start, !idle, bit);
      edge(start + half, idle, bit);
    } else {
      edge(start, idle, bit);
      edge(start + half, !idle, bit);
      edge(start + 2 * half, idle, bit);
    }
  }
  const std::uint16_t back = wire_ ? wire_->exchange(line, n, at) : static_cast<std::uint16_t>((1u << n) - 1);
  incoming_ = lsb ? reversed(back, n) : back;
  events_.set(Event::FrameEnd, at + 2 * half * static_cast<std::uint64_t>(n));
}

// Frames and slave selections that have ended since last looked at.
void Spi::catch_up() {
  await_transfer();
  for (;;) {
    const std::uint64_t next = next_change();
    if (next > device_.cycles) return;
    if (const auto due = events_.take_due(next)) {
      if (due->event == Event::FrameEnd)
        frame_ended(due->at);
      else
        end_selection(due->at);
    } else {
      begin_selection(next);
    }
  }
}

// The received frame to the receive buffer, or lost with OVR while the last
// is still unread; the next frame follows at once when the transmit buffer
// holds one (a slave's when its master clocks one).
void Spi::frame_ended(std::uint64_t end) {
  if (rxne_) {
    ovr_ = true;
  } else {
    rx_ = incoming_;
    rxne_ = true;
  }
  if (slave_active_) {
    shift_ = incoming_;
    begin_slave_frame();
  } else if (tx_full_ && driving()) {
    begin_frame(end);
  }
}

// ---- Slave mode

// A waiting master's chip select falls.
std::uint64_t Spi::selection_start() const { return !slave_active_ && transfer_ ? transfer_->select : kNone; }

// The next frame end, selection end or selection start.
std::uint64_t Spi::next_change() const { return std::min(events_.next(), selection_start()); }

// Asked again while it waits: its time in cycles follows the clock as it runs now.
void Spi::await_transfer() {
  if (!slave_active_ && wire_) transfer_ = wire_->next_transfer();
}

// The master's chip select falls: the peripheral takes part as a slave
// with SPE, MSTR 0 and NSS low (the pin, or SSI with SSM).
void Spi::begin_selection(std::uint64_t at) {
  slave_active_ = true;
  bit_ = 0;
  miso_.clear();
  const std::uint64_t t = transfer_->bit_cycles;
  events_.set(Event::SelectionEnd, at + t + t * transfer_->mosi.size());
  const std::uint32_t cr1 = registers_[CR1];
  const bool nss_low = (cr1 & SSM) ? !(cr1 & SSI) : transfer_->on_nss;
  selected_ = (cr1 & SPE) && !(cr1 & MSTR) && nss_low;
  const std::uint32_t mode = cr1 & (CPOL | CPHA);
  if (selected_ && mode != transfer_->mode && misuse_)
    misuse_(CR1, name() + " as a slave with CPOL " + std::to_string(mode >> 1) + " and CPHA " +
                     std::to_string(mode & 1) + " meets a master clocking SPI mode " + std::to_string(transfer_->mode));
  begin_slave_frame();
}

// The next frame the master clocks, while the peripheral is selected and
// whole frames are left: the transmit buffer moves to the shift register
// (TXE), else what it holds, the last frame received, goes out again.
void Spi::begin_slave_frame() {
  const int n = bits();
  const std::size_t total = transfer_->mosi.size();
  const std::uint32_t cr1 = registers_[CR1];
  if (!selected_ || !(cr1 & SPE) || (cr1 & MSTR) || bit_ + static_cast<std::size_t>(n) > total) return;
  if (tx_full_) {
    shift_ = tx_;
    tx_full_ = false;
  }
  const bool lsb = cr1 & LSBFIRST;
  std::uint16_t in = 0;
  for (int i = 0; i < n; ++i) {
    const int place = lsb ? i : n - 1 - i;
    miso_.push_back((shift_ >> place) & 1);
    if (transfer_->mosi[bit_ + static_cast<std::size_t>(i)]) in = static_cast<std::uint16_t>(in | (1u << place));
  }
  incoming_ = in;
  bit_ += static_cast<std::size_t>(n);
  const std::uint64_t t = transfer_->bit_cycles;
  events_.set(Event::FrameEnd, transfer_->select + t / 2 + t * bit_);
}

// The chip select rises: the master is told what MISO carried.
void Spi::end_selection(std::uint64_t at) {
  miso_.resize(transfer_->mosi.size(), true);
  slave_active_ = selected_ = false;
  if (wire_) wire_->transfer_done(miso_, at);
  transfer_.reset();
  await_transfer();
}

std::uint32_t Spi::status() {
  catch_up();
  const bool busy = events_.pending(Event::FrameEnd) || (tx_full_ && driving());
  return (rxne_ ? RXNE : 0) | (!tx_full_ ? TXE : 0) | (modf_ ? MODF : 0) | (ovr_ ? OVR : 0) | (busy ? BSY : 0);
}

// The lines' changes up to now, and the interrupt request.
void Spi::update_lines() {
  const std::uint32_t sr = status();
  while (!edges_.empty() && edges_.front().cycle <= device_.cycles) {
    const LineEdge e = edges_.front();
    edges_.pop_front();
    if (lines_) lines_(e.clock, e.data, nss_, e.cycle);
  }
  const bool request = ((registers_[CR2] & TXEIE) && (sr & TXE)) || ((registers_[CR2] & RXNEIE) && (sr & RXNE)) ||
                       ((registers_[CR2] & ERRIE) && (sr & (OVR | MODF)));
  device_.exceptions.set_line(device_.irq, request);
}

RegisterRead Spi::peek(std::uint32_t offset) {
  switch (offset) {
    case SR:
      return status();
    case DR:
      catch_up();
      return rx_;
    default:
      return registers_.read(offset);
  }
}

// OVR clears by a DR read after an SR read that saw it, MODF by a CR1 write.
RegisterRead Spi::read(std::uint32_t offset) {
  const auto value = peek(offset);
  if (!value) return value;
  if (offset == SR) {
    ovr_sr_read_ = ovr_;
    modf_sr_read_ = modf_;
  }
  if (offset == DR) {
    rxne_ = false;
    if (ovr_sr_read_) ovr_ = false;
    ovr_sr_read_ = false;
  }
  update_lines();
  return value;
}

bool Spi::write(std::uint32_t offset, std::uint32_t value) {
  if (!registers_.holds(offset)) return false;
  catch_up();
  const std::uint64_t now = device_.cycles;
  switch (offset) {
    case CR1: {
      const bool was_driving = driving();
      if (modf_sr_read_) modf_ = false;  // MODF clears by an SR read then a CR1 write
      modf_sr_read_ = false;
      registers_.write(CR1, value);
      std::uint32_t& cr1 = registers_[CR1];
      if ((cr1 & SPE) && misuse_) {
        if (cr1 & (CRCEN | RXONLY | BIDIMODE))
          misuse_(offset, name() + " enabled with CRCEN, RXONLY or BIDIMODE: only full-duplex without CRC is modelled");
      }
      // SSM with SSI low: NSS reads low, another master has the bus
      if ((cr1 & MSTR) && (cr1 & SSM) && !(cr1 & SSI) && (cr1 & SPE)) {
        modf_ = true;
        cr1 &= ~(SPE | MSTR);
      }
      if (driving() && !was_driving) {
        // the pins take the clock's idle level; NSS falls with SSOE
        sck_ = cr1 & CPOL;
        nss_ = !(registers_[CR2] & SSOE);
        edges_.clear();
        if (lines_) lines_(sck_, mosi_, nss_, now);
        if (tx_full_ && !events_.pending(Event::FrameEnd)) begin_frame(now);
      } else if (!driving() && was_driving) {
        nss_ = true;
        if (lines_) lines_(sck_, mosi_, nss_, now);
      }
      break;
    }
    case SR:
      break;  // RXNE, TXE, BSY, OVR, MODF: none clears by a write
    case DR:
      tx_ = static_cast<std::uint16_t>(value);
      tx_full_ = true;
      if (driving() && !events_.pending(Event::FrameEnd)) begin_frame(now);
      break;
    default:
      registers_.write(offset, value);  // CR2, CRCPR; RXCRCR and TXCRCR are read-only
      break;
  }
  update_lines();
  return true;
}

std::uint64_t Spi::read_stable_until(std::uint32_t offset) const {
  if (offset != SR && offset != DR) return kNeverChanges;
  return next_change();
}

std::uint64_t Spi::next_event() const {
  std::uint64_t next = next_change();
  if (!edges_.empty()) next = std::min(next, edges_.front().cycle);
  return next;
}

void Spi::raise_due(std::uint64_t) { update_lines(); }

void Spi::reset() {
  const bool was_driving = driving();
  registers_.reset();
  tx_ = rx_ = incoming_ = 0;
  tx_full_ = rxne_ = ovr_ = modf_ = ovr_sr_read_ = modf_sr_read_ = false;
  events_.cancel(Event::FrameEnd);
  selected_ = false;  // a master's transfer under way goes on without the peripheral
  shift_ = 0;
  edges_.clear();
  if (was_driving && lines_) lines_(sck_, mosi_, true, device_.cycles);
  nss_ = true;
  update_lines();
}

}  // namespace vistrel::board
