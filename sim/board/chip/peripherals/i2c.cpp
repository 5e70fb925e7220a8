#include "i2c.h"

#include <algorithm>
#include <cstdio>

namespace vistrel::board {

namespace {
constexpr Register kRegisters[] = {
    // CR1[15]: SWRST, CR1[13]: ALERT, CR1[12]: PEC, CR1[11]: POS, CR1[10]: ACK, CR1[9]: STOP, CR1[8]: START,
    // CR1[7]: NOSTRETCH, CR1[6]: ENGC, CR1[5]: ENPEC, CR1[4]: ENARP, CR1[3]: SMBTYPE, CR1[1]: SMBUS, CR1[0]: PE
    {I2c::CR1, "CR1", 0, 0xBFFB},
    // CR2[12]: LAST, CR2[11]: DMAEN, CR2[10]: ITBUFEN, CR2[9]: ITEVTEN, CR2[8]: ITERREN, CR2[5:0]: FREQ
    {I2c::CR2, "CR2", 0, 0x1F3F},
    // OAR1[15]: ADDMODE, OAR1[14]: kept at 1 by software, OAR1[9:8]: ADD[9:8], OAR1[7:1]: ADD[7:1], OAR1[0]: ADD0
    {I2c::OAR1, "OAR1", 0, 0xC3FF},
    {I2c::OAR2, "OAR2", 0, 0xFF},  // OAR2[7:1]: ADD2, OAR2[0]: ENDUAL
    {I2c::DR, "DR"},               // DR[7:0]: the byte sent or received
    // SR1[15]: SMBALERT, SR1[14]: TIMEOUT, SR1[12]: PECERR, SR1[11]: OVR, SR1[10]: AF, SR1[9]: ARLO, SR1[8]: BERR,
    // SR1[7]: TxE, SR1[6]: RxNE, SR1[4]: STOPF, SR1[3]: ADD10, SR1[2]: BTF, SR1[1]: ADDR, SR1[0]: SB; the
    // error flags clear by writing 0
    {I2c::SR1, "SR1"},
    // SR2[15:8]: PEC, SR2[7]: DUALF, SR2[6]: SMBHOST, SR2[5]: SMBDEFAULT, SR2[4]: GENCALL, SR2[2]: TRA,
    // SR2[1]: BUSY, SR2[0]: MSL; read-only
    {I2c::SR2, "SR2"},
    {I2c::CCR, "CCR", 0, 0xCFFF},    // CCR[15]: F/S, CCR[14]: DUTY, CCR[11:0]: CCR
    {I2c::TRISE, "TRISE", 2, 0x3F},  // TRISE[5:0]
};
constexpr std::uint32_t FREQ_MASK = 0x3F;      // CR2[5:0]: PCLK1 in MHz, 2 to 36
constexpr std::uint32_t FS = 1u << 15;         // CCR[15]: fast mode
constexpr std::uint32_t DUTY = 1u << 14;       // CCR[14]: fast mode Tlow/Thigh 16/9 instead of 2
constexpr std::uint32_t CCR_MASK = 0x0FFF;     // CCR[11:0]
constexpr std::uint32_t kErrorFlags = 0xDF00;  // SR1[15:8] but bit 13: cleared by writing 0
constexpr std::uint32_t kSmallestStandardCcr = 4, kSmallestFastCcr = 1;
constexpr std::uint32_t kLowestFreq = 2, kHighestFreq = 36;
constexpr std::uint64_t kBitsPerByte = 9;  // 8 data bits and the acknowledge
}  // namespace

I2c::I2c(DeviceWiring device, Lines lines, Misuse misuse, DmaLeft rx_dma_left)
    : device_(std::move(device)),
      lines_(std::move(lines)),
      misuse_(std::move(misuse)),
      rx_dma_left_(std::move(rx_dma_left)),
      registers_(kRegisters) {}

// An SCL period in PCLK1 clocks: Thigh and Tlow CCR clocks each in standard
// mode; in fast mode Tlow 2 x CCR and Thigh CCR, or with DUTY 16 x CCR and
// 9 x CCR. The line's rise time is not added: the bus here has none.
std::uint64_t I2c::bit_cycles() const {
  if (slave_) return transfer_->bit_cycles;  // SCL is the outside master's
  const std::uint64_t ccr = std::max<std::uint32_t>(registers_[CCR] & CCR_MASK, 1);
  const std::uint64_t clocks = !(registers_[CCR] & FS) ? 2 * ccr : (registers_[CCR] & DUTY) ? 25 * ccr : 3 * ccr;
  return clocks * device_.tick_cycles();
}

// ---- The lines

// Queues the levels both lines take at `cycle`, if either changes.
void I2c::edge(std::uint64_t cycle, bool scl, bool sda) {
  if (scl == scl_ && sda == sda_) return;
  scl_ = scl;
  sda_ = sda;
  edges_.push_back({cycle, scl, sda});
}

// ---- What the master does on the bus

// From an idle bus SDA falls with SCL high, then SCL; a repeated START first
// lets both lines go high.
void I2c::begin_start(std::uint64_t at) {
  const std::uint64_t t = bit_cycles();
  std::uint64_t end = at + t / 2;
  if (busy_) {
    edge(at + t / 4, false, true);
    edge(at + t / 2, true, true);
    edge(at + t, true, false);
    end = at + 3 * t / 2;
  } else {
    edge(at, true, false);
  }
  edge(end, false, false);
  busy_ = msl_ = true;
  txe_ = btf_ = false;
  phase_ = Phase::Start;
  phase_start_ = at;
  events_.set(Event::PhaseEnd, end);
}

// SDA low while SCL is, SCL up, then SDA up: the bus is free.
void I2c::begin_stop(std::uint64_t at) {
  const std::uint64_t t = bit_cycles();
  if (wire_) wire_->stop(at);
  edge(at + t / 4, false, false);
  edge(at + t / 2, true, false);
  edge(at + t, true, true);
  txe_ = btf_ = false;
  phase_ = Phase::Stop;
  phase_start_ = at;
  events_.set(Event::PhaseEnd, at + t);
}

// Eight bits MSB first, SDA changing while SCL is low, then the acknowledge
// bit (low: acknowledged) when it is known; SCL low after the ninth.
void I2c::begin_byte(Phase phase, std::uint64_t at, std::uint8_t byte, bool ack) {
  const std::uint64_t t = bit_cycles();
  phase_ = phase;
  phase_start_ = at;
  events_.set(Event::PhaseEnd, at + kBitsPerByte * t);
  shifting_ = byte;
  ack_ = ack;
  for (std::uint64_t i = 0; i < 8; ++i) {
    const bool bit = (byte >> (7 - i)) & 1;
    edge(at + i * t, false, sda_);
    edge(at + i * t + t / 4, false, bit);
    edge(at + i * t + t / 2, true, bit);
  }
  ack_decided_ = phase != Phase::Receive && phase != Phase::SlaveReceive;
  if (ack_decided_) decide_ack();
}

void I2c::begin_receive(std::uint64_t at) { begin_byte(Phase::Receive, at, wire_ ? wire_->read(at) : 0xFF, false); }

// The acknowledge bit's edges. Receiving, the master chooses it at the end of
// the eighth bit: ACK as it stands then, or with POS as it stood at the
// acknowledge before (the address's, or the previous byte's), so ACK cleared
// once the first byte has begun leaves it acknowledged and the second not;
// with DMAEN and LAST, the byte the DMA's last item takes is not
// acknowledged.
void I2c::decide_ack() {
  if (phase_ == Phase::Receive) {
    ack_ = (registers_[CR1] & POS) ? pos_ack_ : (registers_[CR1] & ACK) != 0;
    pos_ack_ = (registers_[CR1] & ACK) != 0;
    if ((registers_[CR2] & DMAEN) && (registers_[CR2] & LAST) && rx_dma_left_ && rx_dma_left_() <= 1) ack_ = false;
    ack_decided_ = true;
  } else if (phase_ == Phase::SlaveReceive) {
    ack_ = (registers_[CR1] & ACK) != 0;  // a slave answers as ACK stands then
    ack_decided_ = true;
  }
  const std::uint64_t t = bit_cycles();
  const std::uint64_t at = phase_start_ + 8 * t;
  edge(at, false, sda_);
  edge(at + t / 4, false, !ack_);
  edge(at + t / 2, true, !ack_);
  edge(at + t, false, !ack_);
}

// A byte has ended: a STOP or a repeated START asked for meanwhile comes
// now, else the next byte if it may, else SCL is held.
void I2c::go_on(std::uint64_t at) {
  phase_ = Phase::Held;
  events_.cancel(Event::PhaseEnd);
  if (registers_[CR1] & STOP) {
    begin_stop(at);
  } else if (registers_[CR1] & START) {
    begin_start(at);
  } else if (tra_) {
    if (dr_full_) {
      dr_full_ = false;
      txe_ = true;
      begin_byte(Phase::Transmit, at, dr_, wire_ && wire_->write(dr_, at + kBitsPerByte * bit_cycles()));
    } else {
      btf_ = true;  // DR and the shift register both empty: SCL held until DR is written
    }
  } else if (!shift_full_ && ack_) {
    begin_receive(at);
  }
}

void I2c::finish_phase(std::uint64_t at) {
  switch (phase_) {
    case Phase::Start:
      sb_ = true;
      registers_[CR1] &= ~START;
      phase_ = Phase::Held;
      events_.cancel(Event::PhaseEnd);
      break;
    case Phase::Stop:
      busy_ = msl_ = tra_ = false;
      registers_[CR1] &= ~STOP;
      phase_ = Phase::Idle;
      events_.cancel(Event::PhaseEnd);
      if (registers_[CR1] & START) {
        begin_start(at);
      } else {
        listen(at);
      }
      break;
    case Phase::Address:
      phase_ = Phase::Held;
      events_.cancel(Event::PhaseEnd);
      pos_ack_ = (registers_[CR1] & ACK) != 0;  // with POS, the first byte's acknowledge
      if (ack_) {
        addr_ = true;
        tra_ = !(shifting_ & 1);
      } else {
        af_ = true;  // nothing answered: SCL held until the firmware sends STOP or START
        if (registers_[CR1] & STOP) begin_stop(at);
      }
      break;
    case Phase::Transmit:
      if (ack_) {
        go_on(at);
      } else {
        af_ = true;
        phase_ = Phase::Held;
        events_.cancel(Event::PhaseEnd);
        if (registers_[CR1] & STOP) begin_stop(at);
      }
      break;
    case Phase::Receive:
      // DR still full: the byte waits in the shift register, BTF set
      if (rxne_) {
        shift_full_ = true;
      } else {
        dr_ = shifting_;
        rxne_ = true;
      }
      go_on(at);
      break;
    case Phase::Idle:  // the outside master's START is due
      if (transfer_) slave_address(at, transfer_->write.empty() && transfer_->read != 0);
      break;
    case Phase::SlaveAddress:
      slave_addressed(at);
      break;
    case Phase::SlaveReceive:
      slave_received(at);
      break;
    case Phase::SlaveTransmit:
      slave_sent(at);
      break;
    case Phase::SlaveStop:
      slave_stopped(at);
      break;
    case Phase::Held:
      break;
  }
}

// ---- What the peripheral does as a slave

// The bus is free from `at`: the outside master's next START.
void I2c::listen(std::uint64_t at) {
  idle_since_ = at;
  await_transfer();
}

// Asked again while it waits: its time in cycles follows the clock as it runs now.
void I2c::await_transfer() {
  if (phase_ != Phase::Idle || !wire_) return;
  transfer_ = wire_->next_transfer();
  events_.set(Event::PhaseEnd, transfer_ ? std::max(transfer_->start, idle_since_) : kNone);
}

// The address byte is the peripheral's when PE and ACK are set and it is
// OAR1's 7-bit address, OAR2's with ENDUAL, or the general call (a write)
// with ENGC.
bool I2c::answers(std::uint8_t address_byte) {
  if (!(registers_[CR1] & PE) || !(registers_[CR1] & ACK)) return false;
  const auto address = static_cast<std::uint8_t>(address_byte >> 1);
  if ((registers_[OAR1] & ADDMODE) && !addmode_told_ && misuse_) {
    addmode_told_ = true;
    misuse_(OAR1, name() + " as a slave with OAR1.ADDMODE: 10-bit addressing is not modelled");
  }
  if ((registers_[CR1] & NOSTRETCH) && !addmode_told_ && misuse_) {
    addmode_told_ = true;
    misuse_(CR1, name() + " as a slave with CR1.NOSTRETCH: a slave that never stretches SCL is not modelled");
  }
  const bool own = !(registers_[OAR1] & ADDMODE) && address == ((registers_[OAR1] >> 1) & 0x7F);
  const bool dual = (registers_[OAR2] & ENDUAL) && address == ((registers_[OAR2] >> 1) & 0x7F);
  const bool general = (registers_[CR1] & ENGC) && address_byte == 0;
  gencall_ = general && !own && !dual;
  dualf_ = dual && !own;
  return own || dual || general;
}

// A START (repeated while the bus is busy) and the address byte: SDA falls
// with SCL high, SCL follows, then the byte and the peripheral's acknowledge.
void I2c::slave_address(std::uint64_t at, bool read) {
  const bool repeated = slave_;
  slave_ = true;
  reading_ = read;
  done_ = 0;
  const std::uint64_t t = bit_cycles();
  std::uint64_t byte_at = at + t / 2;
  if (repeated) {
    edge(at + t / 4, false, true);
    edge(at + t / 2, true, true);
    edge(at + t, true, false);
    byte_at = at + 3 * t / 2;
  } else {
    result_ = {};
    edge(at, true, false);
    busy_ = (registers_[CR1] & PE) != 0;
  }
  edge(byte_at, false, false);
  const auto byte = static_cast<std::uint8_t>(transfer_->address << 1 | (read ? 1 : 0));
  begin_byte(Phase::SlaveAddress, byte_at, byte, answers(byte));
}

// Acknowledged: ADDR, TRA from the address's R/W bit, SCL held until ADDR
// clears. Not: the master gives up with a STOP.
void I2c::slave_addressed(std::uint64_t at) {
  phase_ = Phase::Held;
  events_.cancel(Event::PhaseEnd);
  (reading_ && !transfer_->write.empty() ? result_.read_address_ack : result_.address_ack) = ack_;
  if (!ack_) {
    gencall_ = dualf_ = false;
    slave_stop(at);
    return;
  }
  addr_ = true;
  tra_ = reading_;
  txe_ = btf_ = false;
}

// A byte from the master: to DR, or with RXNE still set into the shift
// register, BTF set and SCL held until DR is read.
void I2c::slave_received(std::uint64_t at) {
  phase_ = Phase::Held;
  events_.cancel(Event::PhaseEnd);
  ++done_;
  if (ack_) ++result_.written;
  given_up_ = !ack_;
  if (rxne_) {
    shift_full_ = true;
  } else {
    dr_ = shifting_;
    rxne_ = true;
  }
  slave_go_on(at);
}

// A byte to the master; its acknowledge asks for the next, its NACK (the
// last it wants) sets AF and its STOP follows.
void I2c::slave_sent(std::uint64_t at) {
  phase_ = Phase::Held;
  events_.cancel(Event::PhaseEnd);
  ++done_;
  result_.read.push_back(shifting_);
  if (!ack_) {
    af_ = true;
    slave_stop(at);
    return;
  }
  slave_go_on(at);
}

// SCL held low (ADDR, BTF, a transmitter's empty DR) until the firmware
// acts; otherwise the master's next byte, repeated START or STOP.
void I2c::slave_go_on(std::uint64_t at) {
  if (phase_ != Phase::Held || addr_ || !slave_) return;
  if (!tra_) {
    if (shift_full_) return;  // BTF
    if (!given_up_ && done_ < transfer_->write.size()) {
      begin_byte(Phase::SlaveReceive, at, transfer_->write[done_], false);
    } else if (!given_up_ && !reading_ && transfer_->read != 0) {
      slave_address(at, true);
    } else {
      slave_stop(at);
    }
    return;
  }
  if (!dr_full_) {
    txe_ = true;
    btf_ = done_ != 0;  // a byte has gone and none waits: BTF
    return;
  }
  dr_full_ = false;
  txe_ = true;
  btf_ = false;
  begin_byte(Phase::SlaveTransmit, at, dr_, done_ + 1 < transfer_->read);
}

// SDA low while SCL is, SCL up, then SDA up.
void I2c::slave_stop(std::uint64_t at) {
  const std::uint64_t t = bit_cycles();
  if (wire_) wire_->stop(at);
  edge(at + t / 4, false, false);
  edge(at + t / 2, true, false);
  edge(at + t, true, true);
  phase_ = Phase::SlaveStop;
  phase_start_ = at;
  events_.set(Event::PhaseEnd, at + t);
}

// The bus is free: STOPF for a receiver that was addressed (a transmitter
// has had its AF), the transaction told of, the next one awaited.
void I2c::slave_stopped(std::uint64_t at) {
  const bool addressed = reading_ && !transfer_->write.empty() ? result_.read_address_ack : result_.address_ack;
  if (addressed && !tra_ && (registers_[CR1] & PE)) stopf_ = true;
  busy_ = tra_ = txe_ = btf_ = false;
  gencall_ = dualf_ = false;
  given_up_ = false;
  slave_ = false;
  phase_ = Phase::Idle;
  events_.cancel(Event::PhaseEnd);
  if (wire_) wire_->transfer_done(result_, at);
  transfer_.reset();
  // a START the firmware asked for meanwhile comes now the bus is free
  if (registers_[CR1] & START) {
    begin_start(at);
  } else {
    listen(at);
  }
}

// Works out what the bus has done since last looked at.
void I2c::catch_up() {
  const std::uint64_t now = device_.cycles;
  await_transfer();
  for (;;) {
    if (!ack_decided_ && phase_start_ + 8 * bit_cycles() <= now) decide_ack();
    if (!events_.due(Event::PhaseEnd, now)) return;
    finish_phase(events_.at(Event::PhaseEnd));
  }
}

std::uint32_t I2c::status1() {
  catch_up();
  return (sb_ ? SB : 0) | (addr_ ? ADDR : 0) | ((btf_ || shift_full_) ? BTF : 0) | (stopf_ ? STOPF : 0) |
         (rxne_ ? RXNE : 0) | (txe_ ? TXE : 0) | (af_ ? AF : 0) | errors_;
}

// The lines' changes up to now, and the interrupt requests.
void I2c::update_lines() {
  const std::uint32_t sr1 = status1();
  while (!edges_.empty() && edges_.front().cycle <= device_.cycles) {
    const LineEdge e = edges_.front();
    edges_.pop_front();
    shown_scl_ = e.clock;
    shown_sda_ = e.data;
    if (lines_) lines_(e.clock, e.data, e.cycle);
  }
  const bool on = (registers_[CR1] & PE) != 0;
  const bool event = (registers_[CR2] & ITEVTEN) &&
                     ((sr1 & (SB | ADDR | BTF | STOPF)) || ((registers_[CR2] & ITBUFEN) && (sr1 & (TXE | RXNE))));
  const bool error = (registers_[CR2] & ITERREN) && (sr1 & kErrorFlags);
  device_.exceptions.set_line(device_.irq, on && event);
  device_.exceptions.set_line(device_.irq + 1, on && error);
}

// PE cleared or SWRST: the master lets go of both lines at once.
void I2c::release_bus() {
  if (busy_ && msl_ && wire_) wire_->stop(device_.cycles);
  // a slave's transaction ends here for the peripheral: the master is told what it got
  if (slave_ && wire_) wire_->transfer_done(result_, device_.cycles);
  if (slave_) transfer_.reset();
  slave_ = given_up_ = false;
  stopf_ = gencall_ = dualf_ = false;
  phase_ = Phase::Idle;
  events_.cancel(Event::PhaseEnd);
  edges_.clear();
  scl_ = shown_scl_;
  sda_ = shown_sda_;
  edge(device_.cycles, true, true);
  sb_ = addr_ = txe_ = rxne_ = af_ = btf_ = false;
  errors_ = 0;
  msl_ = busy_ = tra_ = false;
  dr_full_ = shift_full_ = false;
  sr1_read_ = false;
  ack_decided_ = true;
  listen(device_.cycles);
}

// ---- Registers

RegisterRead I2c::peek(std::uint32_t offset) {
  switch (offset) {
    case CR1:
      catch_up();
      return registers_[CR1];
    case DR:
      return dr_;
    case SR1:
      return status1();
    case SR2:
      catch_up();
      return (msl_ ? MSL : 0) | (busy_ ? BUSY : 0) | (tra_ ? TRA : 0) | (gencall_ ? GENCALL : 0) | (dualf_ ? DUALF : 0);
    default:
      return registers_.read(offset);
  }
}

RegisterRead I2c::read(std::uint32_t offset) {
  const auto value = peek(offset);
  if (!value) return value;
  if (offset == SR1) sr1_read_ = true;
  if (offset == SR2 && sr1_read_ && addr_) {
    // SR1 then SR2: clears ADDR; the transfer the address asked for begins
    addr_ = false;
    if (!msl_) {
      slave_go_on(device_.cycles);
    } else if (tra_) {
      txe_ = true;
      if (dr_full_ || (registers_[CR1] & (STOP | START))) go_on(device_.cycles);
    } else {
      begin_receive(device_.cycles);
    }
  }
  if (offset == DR) {
    rxne_ = false;
    // a byte waiting in the shift register moves up, and the next may come
    if (shift_full_) {
      dr_ = shifting_;
      rxne_ = true;
      shift_full_ = false;
      if (phase_ == Phase::Held && msl_) go_on(device_.cycles);
      if (!msl_) slave_go_on(device_.cycles);
    }
  }
  if (offset == SR2 || offset == DR) sr1_read_ = false;
  update_lines();
  return value;
}

bool I2c::write(std::uint32_t offset, std::uint32_t value) {
  if (!registers_.holds(offset)) return false;
  catch_up();
  const std::uint64_t now = device_.cycles;
  switch (offset) {
    case CR1: {
      if (value & SWRST) {  // held in reset while set: every register back to its reset value
        reset();
        registers_[CR1] = SWRST;
        return true;
      }
      if (sr1_read_) stopf_ = false;  // SR1 then CR1: clears STOPF
      const bool was_on = registers_[CR1] & PE;
      registers_.write(CR1, value);
      if (!(registers_[CR1] & PE)) {
        if (was_on) release_bus();
        registers_[CR1] &= ~(START | STOP);
        break;
      }
      // PE: the peripheral takes SCL and SDA, both let go high
      if (!was_on && lines_) lines_(scl_, sda_, now);
      const bool asks = registers_[CR1] & (START | STOP);
      const std::uint32_t freq = registers_[CR2] & FREQ_MASK;
      const std::uint32_t smallest = (registers_[CCR] & FS) ? kSmallestFastCcr : kSmallestStandardCcr;
      if (asks && misuse_ && (freq < kLowestFreq || freq > kHighestFreq || (registers_[CCR] & CCR_MASK) < smallest)) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "%s starts with CR2.FREQ %u and CCR 0x%04X: FREQ must be 2 to 36 (MHz) and CCR at least %u in %s "
                      "mode",
                      name().c_str(), static_cast<unsigned>(freq), static_cast<unsigned>(registers_[CCR]),
                      static_cast<unsigned>(smallest), (registers_[CCR] & FS) ? "fast" : "standard");
        misuse_(offset, text);
      }
      if (phase_ == Phase::Idle && (registers_[CR1] & START)) {
        begin_start(now);
      } else if (phase_ == Phase::Held && msl_ && !addr_ && !sb_ && (registers_[CR1] & (START | STOP))) {
        go_on(now);
      }
      break;
    }
    case DR:
      if (!(registers_[CR1] & PE)) break;  // DR takes nothing while the peripheral is off
      // SR1 then DR: clears SB, and the address byte goes out
      if (sb_ && phase_ == Phase::Held) {
        sb_ = false;
        const auto byte = static_cast<std::uint8_t>(value);
        begin_byte(Phase::Address, now, byte, wire_ && wire_->address(byte, now + kBitsPerByte * bit_cycles()));
        break;
      }
      dr_ = static_cast<std::uint8_t>(value);
      dr_full_ = true;
      txe_ = btf_ = false;
      if (phase_ == Phase::Held && msl_ && tra_ && !addr_ && !af_) go_on(now);
      if (!msl_ && tra_) slave_go_on(now);
      break;
    case SR1:  // SR1[15:8]: the error flags clear by writing 0; the rest are read-only
      if (!(value & AF)) af_ = false;
      errors_ &= value;
      break;
    case SR2:
      break;  // read-only
    default:
      registers_.write(offset, value);  // CR2, OAR1, OAR2, CCR, TRISE
      break;
  }
  sr1_read_ = false;
  update_lines();
  return true;
}

std::uint64_t I2c::read_stable_until(std::uint32_t offset) const {
  if (offset != CR1 && offset != SR1 && offset != SR2 && offset != DR) return kNeverChanges;
  return events_.next();
}

std::uint64_t I2c::next_event() const {
  std::uint64_t next = events_.next();
  if (!ack_decided_) next = std::min(next, phase_start_ + 8 * bit_cycles());
  if (!edges_.empty()) next = std::min(next, edges_.front().cycle);
  return next;
}

void I2c::raise_due(std::uint64_t) { update_lines(); }

void I2c::reset() {
  release_bus();
  registers_.reset();
  dr_ = 0;
  update_lines();
}

}  // namespace vistrel::board
