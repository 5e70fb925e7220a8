#include "spi.h"

#include <algorithm>

namespace vistrel::board {

namespace {
constexpr std::uint32_t kCr1Writable = 0xFFFF;
constexpr std::uint32_t kCr2Writable = 0x00E7;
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
    : device_(std::move(device)), lines_(std::move(lines)), misuse_(std::move(misuse)) {}

// Half an SCK period, 2^BR clocks of the peripheral's PCLK.
std::uint64_t Spi::half_bit_cycles() const {
  return (std::uint64_t{1} << ((cr1_ & BR_MASK) >> BR_SHIFT)) * device_.tick_cycles();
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
  const bool lsb = cr1_ & LSBFIRST;
  const bool idle = cr1_ & CPOL;
  const std::uint64_t half = half_bit_cycles();
  const std::uint16_t frame = static_cast<std::uint16_t>(n == 8 ? tx_ & 0xFF : tx_);
  const std::uint16_t line = lsb ? reversed(frame, n) : frame;
  tx_full_ = false;
  for (int i = 0; i < n; ++i) {
    const bool bit = (line >> (n - 1 - i)) & 1;
    const std::uint64_t start = at + 2 * half * static_cast<std::uint64_t>(i);
    if (cr1_ & CPHA) {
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
  frame_end_ = at + 2 * half * static_cast<std::uint64_t>(n);
}

// Frames and slave selections that have ended since last looked at.
void Spi::catch_up() {
  await_transfer();
  for (;;) {
    const std::uint64_t next = std::min(frame_end_, slave_event());
    if (next > device_.cycles) return;
    if (next == frame_end_) {
      frame_ended();
    } else if (slave_active_) {
      end_selection(next);
    } else {
      begin_selection(next);
    }
  }
}

// The received frame to the receive buffer, or lost with OVR while the last
// is still unread; the next frame follows at once when the transmit buffer
// holds one (a slave's when its master clocks one).
void Spi::frame_ended() {
  const std::uint64_t end = frame_end_;
  frame_end_ = kNone;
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

std::uint64_t Spi::slave_event() const {
  if (slave_active_) return selection_end_;
  return transfer_ ? transfer_->select : kNone;
}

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
  selection_end_ = at + t + t * transfer_->mosi.size();
  const bool nss_low = (cr1_ & SSM) ? !(cr1_ & SSI) : transfer_->on_nss;
  selected_ = (cr1_ & SPE) && !(cr1_ & MSTR) && nss_low;
  const std::uint32_t mode = cr1_ & (CPOL | CPHA);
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
  if (!selected_ || !(cr1_ & SPE) || (cr1_ & MSTR) || bit_ + static_cast<std::size_t>(n) > total) return;
  if (tx_full_) {
    shift_ = tx_;
    tx_full_ = false;
  }
  const bool lsb = cr1_ & LSBFIRST;
  std::uint16_t in = 0;
  for (int i = 0; i < n; ++i) {
    const int place = lsb ? i : n - 1 - i;
    miso_.push_back((shift_ >> place) & 1);
    if (transfer_->mosi[bit_ + static_cast<std::size_t>(i)]) in = static_cast<std::uint16_t>(in | (1u << place));
  }
  incoming_ = in;
  bit_ += static_cast<std::size_t>(n);
  const std::uint64_t t = transfer_->bit_cycles;
  frame_end_ = transfer_->select + t / 2 + t * bit_;
}

// The chip select rises: the master is told what MISO carried.
void Spi::end_selection(std::uint64_t at) {
  miso_.resize(transfer_->mosi.size(), true);
  slave_active_ = selected_ = false;
  selection_end_ = kNone;
  if (wire_) wire_->transfer_done(miso_, at);
  transfer_.reset();
  await_transfer();
}

std::uint32_t Spi::status() {
  catch_up();
  const bool busy = frame_end_ != kNone || (tx_full_ && driving());
  return (rxne_ ? RXNE : 0) | (!tx_full_ ? TXE : 0) | (modf_ ? MODF : 0) | (ovr_ ? OVR : 0) | (busy ? BSY : 0);
}

// The lines' changes up to now, and the interrupt request.
void Spi::update_lines() {
  const std::uint32_t sr = status();
  while (!edges_.empty() && edges_.front().cycle <= device_.cycles) {
    const Edge e = edges_.front();
    edges_.pop_front();
    if (lines_) lines_(e.sck, e.mosi, nss_, e.cycle);
  }
  const bool request =
      ((cr2_ & TXEIE) && (sr & TXE)) || ((cr2_ & RXNEIE) && (sr & RXNE)) || ((cr2_ & ERRIE) && (sr & (OVR | MODF)));
  device_.exceptions.set_line(device_.irq, request);
}

RegisterRead Spi::peek(std::uint32_t offset) {
  switch (offset) {
    case CR1:
      return cr1_;
    case CR2:
      return cr2_;
    case SR:
      return status();
    case DR:
      catch_up();
      return rx_;
    case CRCPR:
      return crcpr_;
    case RXCRCR:
    case TXCRCR:
      return 0u;  // CRCEN is refused, so no CRC is ever computed
    default:
      return std::nullopt;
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
  if (offset > TXCRCR || (offset & 3)) return false;
  catch_up();
  const std::uint64_t now = device_.cycles;
  switch (offset) {
    case CR1: {
      const bool was_driving = driving();
      if (modf_sr_read_) modf_ = false;  // MODF clears by an SR read then a CR1 write
      modf_sr_read_ = false;
      cr1_ = value & kCr1Writable;
      if ((cr1_ & SPE) && misuse_) {
        if (cr1_ & (CRCEN | RXONLY | BIDIMODE))
          misuse_(offset, name() + " enabled with CRCEN, RXONLY or BIDIMODE: only full-duplex without CRC is modelled");
      }
      // SSM with SSI low: NSS reads low, another master has the bus
      if ((cr1_ & MSTR) && (cr1_ & SSM) && !(cr1_ & SSI) && (cr1_ & SPE)) {
        modf_ = true;
        cr1_ &= ~(SPE | MSTR);
      }
      if (driving() && !was_driving) {
        // the pins take the clock's idle level; NSS falls with SSOE
        sck_ = cr1_ & CPOL;
        nss_ = !(cr2_ & SSOE);
        edges_.clear();
        if (lines_) lines_(sck_, mosi_, nss_, now);
        if (tx_full_ && frame_end_ == kNone) begin_frame(now);
      } else if (!driving() && was_driving) {
        nss_ = true;
        if (lines_) lines_(sck_, mosi_, nss_, now);
      }
      break;
    }
    case CR2:
      cr2_ = value & kCr2Writable;
      break;
    case SR:
      break;  // RXNE, TXE, BSY, OVR, MODF: none clears by a write
    case DR:
      tx_ = static_cast<std::uint16_t>(value);
      tx_full_ = true;
      if (driving() && frame_end_ == kNone) begin_frame(now);
      break;
    case CRCPR:
      crcpr_ = value & 0xFFFF;
      break;
    default:
      break;  // RXCRCR, TXCRCR: read-only
  }
  update_lines();
  return true;
}

std::uint64_t Spi::read_stable_until(std::uint32_t offset) const {
  if (offset != SR && offset != DR) return kNeverChanges;
  return std::min(frame_end_, slave_event());
}

std::uint64_t Spi::next_event() const {
  std::uint64_t next = std::min(frame_end_, slave_event());
  if (!edges_.empty()) next = std::min(next, edges_.front().cycle);
  return next;
}

void Spi::raise_due(std::uint64_t) { update_lines(); }

void Spi::reset() {
  const bool was_driving = driving();
  cr1_ = cr2_ = 0;
  crcpr_ = 7;
  tx_ = rx_ = incoming_ = 0;
  tx_full_ = rxne_ = ovr_ = modf_ = ovr_sr_read_ = modf_sr_read_ = false;
  frame_end_ = kNone;
  selected_ = false;  // a master's transfer under way goes on without the peripheral
  shift_ = 0;
  edges_.clear();
  if (was_driving && lines_) lines_(sck_, mosi_, true, device_.cycles);
  nss_ = true;
  update_lines();
}

}  // namespace vistrel::board
