#include "usart.h"

#include <algorithm>
#include <cstdio>

namespace vistrel::board {

namespace {
constexpr std::uint32_t kCr1Writable = 0x3FFF;
constexpr std::uint32_t kCr2Writable = 0x7F7F;
constexpr std::uint32_t kCr3Writable = 0x07FF;
constexpr std::uint32_t STOP_SHIFT = 12;  // CR2[13:12]: STOP, 1, 0.5, 2 or 1.5 stop bits
constexpr std::uint64_t kStopHalfBits[4] = {2, 1, 4, 3};
constexpr std::uint32_t kSmallestBrr = 16;  // BRR for USARTDIV 1: a bit of 16 clocks
}  // namespace

Usart::Usart(DeviceWiring device, std::function<void(bool, std::uint64_t)> tx_level, Misuse misuse)
    : device_(std::move(device)), tx_level_(std::move(tx_level)), misuse_(std::move(misuse)) {}

// A bit lasts USARTDIV x 16 peripheral clocks, which is BRR's value. A
// USARTDIV below 1 (BRR below 16) is no rate the baud generator can make:
// data written to send at it, or BRR set so while the USART runs, is a
// firmware fault, and a bit lasts 16 clocks until then.
std::uint64_t Usart::bit_cycles() const {
  return std::max<std::uint64_t>(brr_ & 0xFFFF, kSmallestBrr) * device_.tick_cycles();
}

std::uint64_t Usart::frame_cycles() const {
  // With 8 data bits and STOP 0 this is 2 * 9 + 2 = 20 half bits, or 10 bit times; STOP 3 gives
  // 21, or 10.5.
  const std::uint64_t half_bits = 2 * (1 + data_bits()) + kStopHalfBits[(cr2_ >> STOP_SHIFT) & 3];
  return half_bits * bit_cycles() / 2;
}

// Start bit low, data bits LSB first, stop bits high; high between frames.
bool Usart::tx_level_at(std::uint64_t cycle) const {
  if (frame_start_ == kNone || preamble_ || cycle < frame_start_) return true;
  const std::uint64_t bit = (cycle - frame_start_) / bit_cycles();
  if (bit == 0) return false;
  // Bit 1 is data bit 0, hence the shift by bit - 1; past the last data bit the line is high for
  // the stop bits.
  return bit > data_bits() || ((shifting_ >> (bit - 1)) & 1);
}

// Where the level TX has at `cycle` began: the start of its bit in a frame.
// The line is looked at by each edge, so that bit's start is the edge.
std::uint64_t Usart::tx_level_since(std::uint64_t cycle) const {
  if (frame_start_ == kNone || preamble_ || cycle < frame_start_) return cycle;
  return frame_start_ + (cycle - frame_start_) / bit_cycles() * bit_cycles();
}

// Looks only at bit boundaries after the current one, up to the first stop bit. For 0x0F with the
// line high in bit 1, bits 2 to 4 are passed over and the start of bit 5 is returned. The falling
// edge of a following frame is not found here: it comes with the frame end that next_event also
// reports.
std::uint64_t Usart::next_tx_edge() const {
  if (frame_start_ == kNone || preamble_) return kNone;
  const std::uint64_t bit = bit_cycles();
  for (std::uint64_t i = (device_.cycles - frame_start_) / bit + 1; i <= data_bits() + 1; ++i) {
    const std::uint64_t at = frame_start_ + i * bit;
    if (tx_level_at(at) != line_) return at;
  }
  return kNone;
}

// A preamble leaves the data register alone, so a byte written meanwhile waits there until the
// preamble ends.
void Usart::start_frame(std::uint64_t at, bool preamble) {
  frame_start_ = at;
  preamble_ = preamble;
  if (!preamble) {
    shifting_ = tdr_;
    tdr_full_ = false;
  }
}

void Usart::start_receiving(std::uint64_t at) {
  look_at_ = kNone;
  const auto byte = wire_ ? wire_->next_received(at) : std::nullopt;
  if (!byte) {
    rx_end_ = kNone;
    if (!wire_ || !wire_->may_receive_later()) return;
    const std::uint64_t held = wire_->idle_until();
    if (held <= at) {
      look_at_ = at + frame_cycles();
    } else if (held <= device_.cycles) {
      start_receiving(held);  // the line was held idle until a cycle already past
    } else {
      look_at_ = held;  // an event, so that a core asleep wakes for the byte
    }
    return;
  }
  rx_byte_ = *byte;
  rx_end_ = at + frame_cycles();
}

// RX asked again, a frame after it had nothing: a byte there now starts its
// frame then. Still nothing, the next look is the first frame after `now`,
// however long since the last one.
void Usart::look_again(std::uint64_t now) {
  const std::uint64_t at = look_at_;
  if (!(cr1_ & RE)) {
    look_at_ = kNone;  // enabling the receiver asks again
    return;
  }
  start_receiving(at);
  if (look_at_ != kNone && look_at_ <= now) look_at_ = at + ((now - at) / frame_cycles() + 1) * frame_cycles();
}

// Works out what the lines have done since last looked at: frames leaving
// the shift register, the data register refilling it, frames arriving.
void Usart::catch_up() {
  if (!running()) return;
  const std::uint64_t now = device_.cycles;
  while (frame_start_ != kNone && frame_start_ + frame_cycles() <= now) {
    const std::uint64_t end = frame_start_ + frame_cycles();
    if (!preamble_ && wire_) wire_->transmitted(static_cast<std::uint8_t>(shifting_), end);
    frame_start_ = kNone;
    if (tdr_full_ && (cr1_ & TE)) {
      start_frame(end, false);
    } else {
      tc_ = true;
    }
  }
  for (;;) {
    if (look_at_ <= now) look_again(now);
    if (rx_end_ == kNone || rx_end_ > now) break;
    if (rxne_) {
      ore_ = true;  // the data register still holds the last byte: this one is lost
    } else {
      rdr_ = rx_byte_;
      rxne_ = true;
    }
    idle_at_ = rx_end_ + frame_cycles();
    start_receiving(rx_end_);
    if (rx_end_ != kNone) idle_at_ = kNone;
  }
  if (idle_at_ != kNone && idle_at_ <= now) {
    idle_ = true;
    idle_at_ = kNone;
  }
}

std::uint32_t Usart::status() {
  catch_up();
  return (tdr_full_ ? 0 : TXE) | (tc_ ? TC : 0) | (rxne_ ? RXNE : 0) | (ore_ ? ORE : 0) | (idle_ ? IDLE : 0);
}

// TX as the transmitter drives it, and the interrupt request.
void Usart::update_line() {
  const std::uint32_t sr = status();
  const bool level = tx_level_at(device_.cycles);
  if (level != line_) {
    line_ = level;
    if (tx_level_) tx_level_(level, tx_level_since(device_.cycles));
  }
  const bool request = ((cr1_ & TXEIE) && (sr & TXE)) || ((cr1_ & TCIE) && (sr & TC)) ||
                       ((cr1_ & RXNEIE) && (sr & (RXNE | ORE))) || ((cr1_ & IDLEIE) && (sr & IDLE));
  device_.exceptions.set_line(device_.irq, running() && request);
}

// Unlike read, this leaves the clear sequences and RXNE untouched, though asking for SR still
// catches up.
RegisterRead Usart::peek(std::uint32_t offset) {
  switch (offset) {
    case SR:
      return status();
    case DR:
      return rdr_;
    case BRR:
      return brr_;
    case CR1:
      return cr1_;
    case CR2:
      return cr2_;
    case CR3:
      return cr3_;
    case GTPR:
      return gtpr_;
    default:
      return std::nullopt;
  }
}

RegisterRead Usart::read(std::uint32_t offset) {
  // The value is taken before the flags are cleared, so a read of SR or DR returns what stood
  // before its own side effects.
  const auto value = peek(offset);
  if (!value) return value;
  if (offset == SR) sr_read_ = true;
  if (offset == DR) {
    rxne_ = false;
    // SR then DR: clears ORE and IDLE
    if (sr_read_) ore_ = idle_ = false;
    sr_read_ = false;
  }
  update_line();
  return value;
}

bool Usart::write(std::uint32_t offset, std::uint32_t value) {
  if (offset > GTPR || (offset & 3)) return false;
  catch_up();
  switch (offset) {
    case SR:  // SR[6:5]: TC and RXNE clear by writing 0; the rest are read-only
      if (!(value & TC)) tc_ = false;
      if (!(value & RXNE)) rxne_ = false;
      break;
    case DR:
      tdr_ = static_cast<std::uint16_t>(value & ((cr1_ & M) ? 0x1FF : 0xFF));
      tdr_full_ = true;
      // SR then DR: clears TC
      if (sr_read_) tc_ = false;
      sr_read_ = false;
      break;
    case BRR:
      brr_ = value & 0xFFFF;
      break;
    case CR1: {
      const bool te_rises = (value & TE) && !(cr1_ & TE);
      const bool re_rises = (value & RE) && (!(cr1_ & RE) || !(cr1_ & UE));
      cr1_ = value & kCr1Writable;
      if (te_rises && (cr1_ & UE) && frame_start_ == kNone) start_frame(device_.cycles, true);
      if (re_rises && (cr1_ & UE) && rx_end_ == kNone) start_receiving(device_.cycles);
      break;
    }
    case CR2:
      cr2_ = value & kCr2Writable;
      break;
    case CR3:
      cr3_ = value & kCr3Writable;
      break;
    case GTPR:
      gtpr_ = value & 0xFFFF;
      break;
  }
  // enabling it before BRR is set is fine; data to send, or BRR set so while it runs, is not
  const bool timed = offset == DR || offset == BRR;
  if (timed && running() && (cr1_ & (TE | RE)) && (brr_ & 0xFFFF) < kSmallestBrr && misuse_) {
    char text[128];
    std::snprintf(text, sizeof text,
                  "%s runs with BRR 0x%04X: USARTDIV below 1 (BRR below 0x%04X) is no baud rate the chip can time",
                  name().c_str(), brr_, static_cast<unsigned>(kSmallestBrr));
    misuse_(offset, text);
  }
  // an empty shift register takes the data register at once
  if (running() && (cr1_ & TE) && tdr_full_ && frame_start_ == kNone) {
    start_frame(device_.cycles, false);
  }
  update_line();
  return true;
}

std::uint64_t Usart::read_stable_until(std::uint32_t offset) const {
  if (!running()) return kNeverChanges;
  if (offset != SR && offset != DR) return kNeverChanges;
  std::uint64_t until = std::min({rx_end_, idle_at_, look_at_});
  if (frame_start_ != kNone) until = std::min(until, frame_start_ + frame_cycles());
  return until;
}

std::uint64_t Usart::next_event() const {
  if (!running()) return kNeverChanges;
  std::uint64_t next = read_stable_until(SR);
  // TX edges count as events only when somebody listens to the level.
  if (tx_level_) next = std::min(next, next_tx_edge());
  return next;
}

void Usart::raise_due(std::uint64_t) { update_line(); }

void Usart::reset() {
  brr_ = cr1_ = cr2_ = cr3_ = gtpr_ = 0;
  tc_ = true;
  sr_read_ = false;
  tdr_ = 0;
  tdr_full_ = false;
  frame_start_ = kNone;
  preamble_ = false;
  rx_end_ = idle_at_ = look_at_ = kNone;
  rdr_ = 0;
  rxne_ = ore_ = idle_ = false;
  if (!line_ && tx_level_) tx_level_(true, device_.cycles);
  line_ = true;
  device_.exceptions.set_line(device_.irq, false);
}

}  // namespace vistrel::board
