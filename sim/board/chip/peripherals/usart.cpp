#include "usart.h"

#include <algorithm>
#include <cstdio>

namespace vistrel::board {

namespace {
constexpr Register kRegisters[] = {
    // SR[9]: CTS, SR[8]: LBD, SR[7]: TXE, SR[6]: TC, SR[5]: RXNE, SR[4]: IDLE, SR[3]: ORE, SR[2]: NE,
    // SR[1]: FE, SR[0]: PE; TC and RXNE rc_w0
    {Usart::SR, "SR", Usart::TXE | Usart::TC, Usart::TC | Usart::RXNE},
    {Usart::DR, "DR", 0, 0x1FF},     // DR[8:0]: the transmit data register written, the receive one read
    {Usart::BRR, "BRR", 0, 0xFFFF},  // BRR[15:4]: DIV_Mantissa, BRR[3:0]: DIV_Fraction
    // CR1[13]: UE, CR1[12]: M, CR1[11]: WAKE, CR1[10]: PCE, CR1[9]: PS, CR1[8]: PEIE, CR1[7]: TXEIE,
    // CR1[6]: TCIE, CR1[5]: RXNEIE, CR1[4]: IDLEIE, CR1[3]: TE, CR1[2]: RE, CR1[1]: RWU, CR1[0]: SBK
    {Usart::CR1, "CR1", 0, 0x3FFF},
    // CR2[14]: LINEN, CR2[13:12]: STOP, CR2[11]: CLKEN, CR2[10]: CPOL, CR2[9]: CPHA, CR2[8]: LBCL,
    // CR2[6]: LBDIE, CR2[5]: LBDL, CR2[3:0]: ADD
    {Usart::CR2, "CR2", 0, 0x7F7F},
    // CR3[10]: CTSIE, CR3[9]: CTSE, CR3[8]: RTSE, CR3[7]: DMAT, CR3[6]: DMAR, CR3[5]: SCEN, CR3[4]: NACK,
    // CR3[3]: HDSEL, CR3[2]: IRLP, CR3[1]: IREN, CR3[0]: EIE
    {Usart::CR3, "CR3", 0, 0x07FF},
    {Usart::GTPR, "GTPR", 0, 0xFFFF},  // GTPR[15:8]: GT, GTPR[7:0]: PSC
};
constexpr std::uint32_t STOP_SHIFT = 12;  // CR2[13:12]: STOP, 1, 0.5, 2 or 1.5 stop bits
constexpr std::uint64_t kStopHalfBits[4] = {2, 1, 4, 3};
constexpr std::uint32_t kSmallestBrr = 16;  // BRR for USARTDIV 1: a bit of 16 clocks
}  // namespace

Usart::Usart(DeviceWiring device, std::function<void(bool, std::uint64_t)> tx_level, Misuse misuse)
    : device_(std::move(device)), tx_level_(std::move(tx_level)), misuse_(std::move(misuse)), registers_(kRegisters) {}

// A bit lasts USARTDIV x 16 peripheral clocks, which is BRR's value. A
// USARTDIV below 1 (BRR below 16) is no rate the baud generator can make:
// data written to send at it, or BRR set so while the USART runs, is a
// firmware fault, and a bit lasts 16 clocks until then.
std::uint64_t Usart::bit_cycles() const {
  return std::max<std::uint64_t>(registers_[BRR], kSmallestBrr) * device_.tick_cycles();
}

std::uint64_t Usart::frame_cycles() const {
  const std::uint64_t half_bits = 2 * (1 + data_bits()) + kStopHalfBits[(registers_[CR2] >> STOP_SHIFT) & 3];
  return half_bits * bit_cycles() / 2;
}

// Start bit low, data bits LSB first, stop bits high; high between frames.
bool Usart::tx_level_at(std::uint64_t cycle) const {
  if (frame_start_ == kNone || preamble_ || cycle < frame_start_) return true;
  const std::uint64_t bit = (cycle - frame_start_) / bit_cycles();
  if (bit == 0) return false;
  return bit > data_bits() || ((shifting_ >> (bit - 1)) & 1);
}

// Where the level TX has at `cycle` began: the start of its bit in a frame.
// The line is looked at by each edge, so that bit's start is the edge.
std::uint64_t Usart::tx_level_since(std::uint64_t cycle) const {
  if (frame_start_ == kNone || preamble_ || cycle < frame_start_) return cycle;
  return frame_start_ + (cycle - frame_start_) / bit_cycles() * bit_cycles();
}

std::uint64_t Usart::next_tx_edge() const {
  if (frame_start_ == kNone || preamble_) return kNone;
  const std::uint64_t bit = bit_cycles();
  for (std::uint64_t i = (device_.cycles - frame_start_) / bit + 1; i <= data_bits() + 1; ++i) {
    const std::uint64_t at = frame_start_ + i * bit;
    if (tx_level_at(at) != line_) return at;
  }
  return kNone;
}

void Usart::start_frame(std::uint64_t at, bool preamble) {
  frame_start_ = at;
  preamble_ = preamble;
  if (!preamble) {
    shifting_ = tdr_;
    tdr_full_ = false;
  }
}

void Usart::start_receiving(std::uint64_t at) {
  events_.cancel(Event::LookAgain);
  const auto byte = wire_ ? wire_->next_received(at) : std::nullopt;
  if (!byte) {
    events_.cancel(Event::FrameReceived);
    if (!wire_ || !wire_->may_receive_later()) return;
    const std::uint64_t held = wire_->idle_until();
    if (held <= at) {
      events_.set(Event::LookAgain, at + frame_cycles());
    } else if (held <= device_.cycles) {
      start_receiving(held);  // the line was held idle until a cycle already past
    } else {
      events_.set(Event::LookAgain, held);  // an event, so that a core asleep wakes for the byte
    }
    return;
  }
  rx_byte_ = *byte;
  events_.set(Event::FrameReceived, at + frame_cycles());
}

// RX asked again, a frame after it had nothing: a byte there now starts its
// frame then. Still nothing, the next look is the first frame after `now`,
// however long since the last one.
void Usart::look_again(std::uint64_t now) {
  const std::uint64_t at = events_.at(Event::LookAgain);
  if (!(registers_[CR1] & RE)) {
    events_.cancel(Event::LookAgain);  // enabling the receiver asks again
    return;
  }
  start_receiving(at);
  if (events_.due(Event::LookAgain, now))
    events_.set(Event::LookAgain, at + ((now - at) / frame_cycles() + 1) * frame_cycles());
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
    if (tdr_full_ && (registers_[CR1] & TE)) {
      start_frame(end, false);
    } else {
      tc_ = true;
    }
  }
  for (;;) {
    if (events_.due(Event::LookAgain, now)) look_again(now);
    if (!events_.due(Event::FrameReceived, now)) break;
    if (rxne_) {
      ore_ = true;  // the data register still holds the last byte: this one is lost
    } else {
      rdr_ = rx_byte_;
      rxne_ = true;
    }
    const std::uint64_t end = events_.at(Event::FrameReceived);
    events_.set(Event::Idle, end + frame_cycles());
    start_receiving(end);
    if (events_.pending(Event::FrameReceived)) events_.cancel(Event::Idle);
  }
  if (events_.take(Event::Idle, now)) idle_ = true;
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
  const std::uint32_t cr1 = registers_[CR1];
  const bool request = ((cr1 & TXEIE) && (sr & TXE)) || ((cr1 & TCIE) && (sr & TC)) ||
                       ((cr1 & RXNEIE) && (sr & (RXNE | ORE))) || ((cr1 & IDLEIE) && (sr & IDLE));
  device_.exceptions.set_line(device_.irq, running() && request);
}

RegisterRead Usart::peek(std::uint32_t offset) {
  switch (offset) {
    case SR:
      return status();
    case DR:
      return rdr_;
    default:
      return registers_.holds(offset) ? RegisterRead{registers_[offset]} : std::nullopt;
  }
}

RegisterRead Usart::read(std::uint32_t offset) {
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
  if (!registers_.holds(offset)) return false;
  catch_up();
  switch (offset) {
    case SR:  // SR[6:5]: TC and RXNE clear by writing 0; the rest are read-only
      if (!(value & TC)) tc_ = false;
      if (!(value & RXNE)) rxne_ = false;
      break;
    case DR:
      tdr_ = static_cast<std::uint16_t>(value & ((registers_[CR1] & M) ? 0x1FF : 0xFF));
      tdr_full_ = true;
      // SR then DR: clears TC
      if (sr_read_) tc_ = false;
      sr_read_ = false;
      break;
    case CR1: {
      const std::uint32_t was = registers_[CR1];
      const bool te_rises = (value & TE) && !(was & TE);
      const bool re_rises = (value & RE) && (!(was & RE) || !(was & UE));
      registers_.write(CR1, value);
      if (te_rises && running() && frame_start_ == kNone) start_frame(device_.cycles, true);
      if (re_rises && running() && !events_.pending(Event::FrameReceived)) start_receiving(device_.cycles);
      break;
    }
    default:
      registers_.write(offset, value);
      break;
  }
  // enabling it before BRR is set is fine; data to send, or BRR set so while it runs, is not
  const bool timed = offset == DR || offset == BRR;
  if (timed && running() && (registers_[CR1] & (TE | RE)) && registers_[BRR] < kSmallestBrr && misuse_) {
    char text[128];
    std::snprintf(text, sizeof text,
                  "%s runs with BRR 0x%04X: USARTDIV below 1 (BRR below 0x%04X) is no baud rate the chip can time",
                  name().c_str(), registers_[BRR], static_cast<unsigned>(kSmallestBrr));
    misuse_(offset, text);
  }
  // an empty shift register takes the data register at once
  if (running() && (registers_[CR1] & TE) && tdr_full_ && frame_start_ == kNone) {
    start_frame(device_.cycles, false);
  }
  update_line();
  return true;
}

std::uint64_t Usart::read_stable_until(std::uint32_t offset) const {
  if (!running()) return kNeverChanges;
  if (offset != SR && offset != DR) return kNeverChanges;
  std::uint64_t until = events_.next();
  if (frame_start_ != kNone) until = std::min(until, frame_start_ + frame_cycles());
  return until;
}

std::uint64_t Usart::next_event() const {
  if (!running()) return kNeverChanges;
  std::uint64_t next = read_stable_until(SR);
  if (tx_level_) next = std::min(next, next_tx_edge());
  return next;
}

void Usart::raise_due(std::uint64_t) { update_line(); }

void Usart::reset() {
  registers_.reset();
  tc_ = true;
  sr_read_ = false;
  tdr_ = 0;
  tdr_full_ = false;
  frame_start_ = kNone;
  preamble_ = false;
  events_.cancel_all();
  rdr_ = 0;
  rxne_ = ore_ = idle_ = false;
  if (!line_ && tx_level_) tx_level_(true, device_.cycles);
  line_ = true;
  device_.exceptions.set_line(device_.irq, false);
}

}  // namespace vistrel::board
