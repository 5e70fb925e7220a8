#include "bxcan.h"

#include <algorithm>

namespace vistrel::board {

namespace {

constexpr std::uint32_t kMcrReset = 0x0001'0002;  // SLEEP, DBF
constexpr std::uint32_t kMcrWritable = 0x0001'00FF;
constexpr std::uint32_t kBtrReset = 0x0123'0000;  // SJW 1, TS2 2, TS1 3, BRP 0
constexpr std::uint32_t kBtrWritable = 0xC37F'03FF;
constexpr std::uint32_t kFmrReset = 0x2A1C'0E01;
constexpr std::uint32_t kBankBits = (1u << BxCan::kBanks) - 1;
constexpr std::uint32_t kIerWritable = 0x0003'8F7F;

constexpr std::uint32_t TMEIE = 1u << 0;   // IER[0]
constexpr std::uint32_t EWGIE = 1u << 8;   // IER[8]
constexpr std::uint32_t EPVIE = 1u << 9;   // IER[9]
constexpr std::uint32_t LECIE = 1u << 11;  // IER[11]
constexpr std::uint32_t ERRIE = 1u << 15;  // IER[15]
constexpr std::uint32_t SLKIE = 1u << 17;  // IER[17]
// FMPIEx, FFIEx, FOVIEx: IER[1:3] for FIFO 0, IER[4:6] for FIFO 1
constexpr std::uint32_t fmpie(int fifo) { return 1u << (1 + 3 * fifo); }
constexpr std::uint32_t ffie(int fifo) { return 2u << (1 + 3 * fifo); }
constexpr std::uint32_t fovie(int fifo) { return 4u << (1 + 3 * fifo); }

constexpr std::uint32_t FULL = 1u << 3;           // RFxR[3]
constexpr std::uint32_t FOVR = 1u << 4;           // RFxR[4]
constexpr std::uint32_t RFOM = 1u << 5;           // RFxR[5]
constexpr std::uint32_t LEC_SHIFT = 4;            // ESR[6:4]: LEC
constexpr std::uint32_t kAckError = 3;            // LEC 3: acknowledgment error
constexpr std::uint32_t kWarningLevel = 96;       // EWGF: TEC or REC at least this
constexpr std::uint32_t kPassiveLevel = 128;      // EPVF: error passive
constexpr std::uint64_t kSyncBits = 11;           // recessive bits that show the bus idle
constexpr std::uint64_t kErrorFrameBits = 6 + 8;  // error flag and delimiter
constexpr std::uint64_t kSuspendBits = 8;         // an error-passive transmitter's wait
constexpr int kBitsAfterAckSlot = 1 + 7;          // ACK delimiter, end of frame

// The identifier and remote bit as RIxR and TIxR hold them: STID[31:21], or
// EXID[31:3] with IDE.
std::uint32_t identifier_word(const CanFrame& frame) {
  const std::uint32_t id = frame.extended ? (frame.id << 3) | BxCan::IDE : frame.id << 21;
  return id | (frame.remote ? BxCan::RTR : 0);
}

// The same in a 16-bit filter's layout: STID[15:5], RTR[4], IDE[3], EXID[17:15] in [2:0].
std::uint32_t short_identifier(const CanFrame& frame) {
  const std::uint32_t stid = frame.extended ? frame.id >> 18 : frame.id;
  const std::uint32_t exid = frame.extended ? (frame.id >> 15) & 7u : 0;
  return (stid << 5) | (frame.remote ? 1u << 4 : 0) | (frame.extended ? 1u << 3 : 0) | exid;
}

// The arbitration field's bits as the bus compares them, dominant 0 first:
// the lower wins. A standard frame beats an extended one of the same base
// identifier, a data frame a remote one.
std::uint32_t arbitration_key(const CanFrame& frame) {
  if (!frame.extended) return (frame.id << 21) | (frame.remote ? 1u << 20 : 0);
  return ((frame.id >> 18) << 21) | (3u << 19) | ((frame.id & 0x3FFFF) << 1) | (frame.remote ? 1u : 0);
}

std::uint32_t little_endian(const std::array<std::uint8_t, 8>& data, std::size_t first) {
  std::uint32_t word = 0;
  for (std::size_t i = 4; i-- > 0;) word = (word << 8) | data[first + i];
  return word;
}

}  // namespace

BxCan::BxCan(DeviceWiring device, SetLine set_line, IgnoredWrite on_ignored_write)
    : device_(std::move(device)), set_line_(std::move(set_line)), on_ignored_write_(std::move(on_ignored_write)) {
  reset_controller();
  reset_filters();
}

// A bit is 1 + (TS1+1) + (TS2+1) time quanta of (BRP+1) PCLK1 clocks.
std::uint64_t BxCan::bit_cycles() const {
  const std::uint64_t brp = btr_ & 0x3FF, ts1 = (btr_ >> 16) & 0xF, ts2 = (btr_ >> 20) & 7;
  return (brp + 1) * (3 + ts1 + ts2) * device_.tick_cycles();
}

// SLEEP wins over INRQ: firmware clears SLEEP to go from sleep to initialisation.
BxCan::Mode BxCan::requested() const {
  if (mcr_ & SLEEP) return Mode::Sleep;
  return (mcr_ & INRQ) ? Mode::Init : Mode::Normal;
}

CanFrame BxCan::mailbox_frame(int index) const {
  const Mailbox& box = mailboxes_[static_cast<std::size_t>(index)];
  CanFrame frame;
  frame.extended = (box.tir & IDE) != 0;
  frame.id = frame.extended ? box.tir >> 3 : box.tir >> 21;
  frame.remote = (box.tir & RTR) != 0;
  frame.dlc = static_cast<std::uint8_t>(box.tdtr & 0xF);
  for (std::size_t i = 0; i < 4; ++i) {
    frame.data[i] = static_cast<std::uint8_t>(box.tdlr >> (8 * i));
    frame.data[i + 4] = static_cast<std::uint8_t>(box.tdhr >> (8 * i));
  }
  return frame;
}

// Whether mailbox a goes before mailbox b: TXFP by request order, else by
// identifier, the lower number first among equal ones.
bool BxCan::sends_before(int a, int b) const {
  if (mcr_ & TXFP) return mailboxes_[static_cast<std::size_t>(a)].order < mailboxes_[static_cast<std::size_t>(b)].order;
  const std::uint32_t ka = arbitration_key(mailbox_frame(a)), kb = arbitration_key(mailbox_frame(b));
  return ka != kb ? ka < kb : a < b;
}

// The pending mailbox to send next; -1 when none is.
int BxCan::next_mailbox() const {
  int best = -1;
  for (int i = 0; i < 3; ++i)
    if (mailboxes_[static_cast<std::size_t>(i)].pending && (best < 0 || sends_before(i, best))) best = i;
  return best;
}

// Silent alone sends nothing; silent with loopback sends to itself.
bool BxCan::may_send() const { return participating() && (!(btr_ & SILM) || (btr_ & LBKM)); }

std::uint64_t BxCan::send_at() const {
  if (!may_send()) return kNone;
  std::uint64_t asked = kNone;
  for (const Mailbox& box : mailboxes_)
    if (box.pending) asked = std::min(asked, box.asked);
  return asked == kNone ? kNone : std::max(asked, bus_free_);
}

std::uint64_t BxCan::arrival_at() const {
  if (!wire_) return kNone;
  const auto arrival = wire_->next_arrival();
  return arrival ? std::max(arrival->cycle, bus_free_) : kNone;
}

std::uint16_t BxCan::time_stamp(std::uint64_t cycle) const {
  return static_cast<std::uint16_t>((cycle - std::min(cycle, timer_from_)) / bit_cycles());
}

// The mode MCR asks for. Initialisation and sleep come once the frame the
// controller takes part in has ended; normal mode once the bus has shown
// 11 recessive bits in a row.
void BxCan::ask_mode() {
  const Mode target = requested();
  if (mode_at_ != kNone && next_mode_ == target) return;
  if (target == mode_) {
    mode_at_ = kNone;
    return;
  }
  next_mode_ = target;
  const std::uint64_t now = device_.cycles;
  if (target == Mode::Normal) {
    mode_at_ = (on_bus_ ? std::max(now, on_bus_->end) : now) + kSyncBits * bit_cycles();
    return;
  }
  const bool taking_part = on_bus_ && (on_bus_->mailbox >= 0 || on_bus_->receiving);
  mode_at_ = taking_part ? on_bus_->end : now;
  if (mode_at_ <= now) change_mode(now);
}

void BxCan::change_mode(std::uint64_t at) {
  mode_ = next_mode_;
  mode_at_ = kNone;
  if (mode_ == Mode::Sleep) slaki_ = true;
  if (mode_ == Mode::Normal) {
    bus_free_ = std::max(bus_free_, at);
    timer_from_ = at;
  }
}

// The next frame on the bus, from `at`: the controller's next mailbox or
// another node's frame, the lower identifier winning when both start
// together. A mailbox that loses marks ALST and tries again after, or with
// NART gives up.
void BxCan::start_frame(std::uint64_t at) {
  const std::uint64_t bit = bit_cycles();
  const int index = send_at() == at ? next_mailbox() : -1;
  const auto arrival = arrival_at() == at ? wire_->next_arrival() : std::nullopt;
  bool ours = index >= 0;
  if (ours && arrival && arbitration_key(arrival->frame) < arbitration_key(mailbox_frame(index))) {
    alst_[static_cast<std::size_t>(index)] = true;
    if (mcr_ & NART) complete(index, false);
    ours = false;
  }
  if (ours) {
    const CanFrame frame = mailbox_frame(index);
    const int bits = can_frame_bits(frame);
    OnBus sending{frame, index, at, at + static_cast<std::uint64_t>(bits) * bit, false, false};
    sending.acked = (btr_ & LBKM) != 0;
    if (!(btr_ & SILM) && wire_) sending.acked = wire_->carried(frame, true, at, sending.end) || sending.acked;
    if (!sending.acked) {
      // the ACK slot stays recessive: an error frame follows at once
      const std::uint64_t passive = tec_ >= kPassiveLevel ? kSuspendBits : 0;
      sending.end = at + (static_cast<std::uint64_t>(bits - kBitsAfterAckSlot) + kErrorFrameBits + passive) * bit;
    }
    if (mcr_ & TTCM) {
      std::uint32_t& tdtr = mailboxes_[static_cast<std::size_t>(index)].tdtr;
      tdtr = (tdtr & 0xFFFF) | (std::uint32_t{time_stamp(at)} << 16);
    }
    on_bus_ = sending;
    return;
  }
  if (!arrival) return;
  wire_->take_arrival();
  const std::uint64_t end = at + static_cast<std::uint64_t>(can_frame_bits(arrival->frame)) * bit;
  wire_->carried(arrival->frame, false, at, end);
  on_bus_ = OnBus{arrival->frame, -1, at, end, true, participating() && !(btr_ & LBKM)};
}

// The frame on the bus has ended: a mailbox's sent, or its error counted
// and the frame tried again; another node's received.
void BxCan::finish_frame() {
  const OnBus frame = *on_bus_;
  on_bus_.reset();
  const std::uint64_t bit = bit_cycles();
  bus_free_ = frame.end + kCanIntermissionBits * bit;
  if (frame.mailbox < 0) {
    if (frame.receiving) receive(frame.frame, frame.start);
    if (mode_at_ != kNone && next_mode_ == Mode::Normal) mode_at_ = std::max(mode_at_, frame.end + kSyncBits * bit);
    return;
  }
  if (frame.acked) {
    if (btr_ & LBKM) receive(frame.frame, frame.start);
    if (tec_ > 0) --tec_;
    lec_ = 0;
    complete(frame.mailbox, true);
    return;
  }
  lec_ = kAckError;
  terr_[static_cast<std::size_t>(frame.mailbox)] = true;
  if (ier_ & LECIE) erri_ = true;
  // an error-passive transmitter counts no acknowledgement error
  if (tec_ < kPassiveLevel) {
    const std::uint32_t before = tec_;
    tec_ += 8;
    if (before < kWarningLevel && tec_ >= kWarningLevel && (ier_ & EWGIE)) erri_ = true;
    if (tec_ >= kPassiveLevel && (ier_ & EPVIE)) erri_ = true;
  }
  if ((mcr_ & NART) || mailboxes_[static_cast<std::size_t>(frame.mailbox)].abort) complete(frame.mailbox, false);
}

// A request done, sent or not: RQCP, TXOK as it went, the mailbox empty.
void BxCan::complete(int index, bool ok) {
  const auto i = static_cast<std::size_t>(index);
  rqcp_[i] = true;
  txok_[i] = ok;
  mailboxes_[i].pending = mailboxes_[i].abort = false;
  mailboxes_[i].tir &= ~TXRQ;
}

// The filter banks in order of priority: 32-bit before 16-bit, list
// before mask, then by bank. The first match names the FIFO, and FMI its
// place among the filters of that FIFO's banks, active or not.
void BxCan::receive(const CanFrame& frame, std::uint64_t start) {
  if (fmr_ & FINIT) return;  // filter initialisation holds reception off
  const std::uint32_t word = identifier_word(frame), half = short_identifier(frame);
  constexpr int kNoMatch = 4;  // ranks 0-3: 32-bit list, 32-bit mask, 16-bit list, 16-bit mask
  int best_rank = kNoMatch, best_bank = 0, best_position = 0;
  for (int bank = 0; bank < kBanks; ++bank) {
    if (!((fa1r_ >> bank) & 1u)) continue;
    const bool wide = (fs1r_ >> bank) & 1u, list = (fm1r_ >> bank) & 1u;
    const auto& r = banks_[static_cast<std::size_t>(bank)];
    int position = -1;
    if (wide && list) {
      if (((word ^ r[0]) & ~1u) == 0)
        position = 0;
      else if (((word ^ r[1]) & ~1u) == 0)
        position = 1;
    } else if (wide) {
      if (((word ^ r[0]) & r[1] & ~1u) == 0) position = 0;
    } else {
      for (int i = 0; i < (list ? 4 : 2) && position < 0; ++i) {
        const std::uint32_t reg = r[static_cast<std::size_t>(list ? i / 2 : i)];
        const std::uint32_t id = list ? (reg >> (16 * (i % 2))) & 0xFFFF : reg & 0xFFFF;
        const std::uint32_t mask = list ? 0xFFFF : reg >> 16;
        if (((half ^ id) & mask) == 0) position = i;
      }
    }
    const int rank = (wide ? 0 : 2) + (list ? 0 : 1);
    if (position >= 0 && rank < best_rank) {
      best_rank = rank;
      best_bank = bank;
      best_position = position;
    }
  }
  if (best_rank == kNoMatch) return;
  const auto fifo = static_cast<int>((ffa1r_ >> best_bank) & 1u);
  int fmi = best_position;
  for (int bank = 0; bank < best_bank; ++bank) {
    if (static_cast<int>((ffa1r_ >> bank) & 1u) != fifo) continue;
    fmi += ((fs1r_ >> bank) & 1u) ? ((fm1r_ >> bank) & 1u ? 2 : 1) : ((fm1r_ >> bank) & 1u ? 4 : 2);
  }
  const std::uint32_t time = (mcr_ & TTCM) ? std::uint32_t{time_stamp(start)} << 16 : 0;
  const Message message{word, time | (static_cast<std::uint32_t>(fmi) << 8) | frame.dlc,
                        frame.remote ? 0 : little_endian(frame.data, 0),
                        frame.remote ? 0 : little_endian(frame.data, 4)};
  Fifo& f = fifos_[static_cast<std::size_t>(fifo)];
  if (rec_ > 0) --rec_;
  lec_ = 0;
  if (f.count == 3) {
    // overrun: the last message gives way, or with RFLM the new one is lost
    f.overrun = true;
    if (!(mcr_ & RFLM)) f.messages[2] = message;
    return;
  }
  f.messages[static_cast<std::size_t>(f.count++)] = message;
  if (f.count == 3) f.full = true;
}

// Works out what the bus has done since last looked at, in time order.
void BxCan::catch_up() {
  const std::uint64_t now = device_.cycles;
  for (;;) {
    if (on_bus_) {
      if (on_bus_->end > now) return;
      finish_frame();
      continue;
    }
    const std::uint64_t start = std::min(send_at(), arrival_at());
    if (mode_at_ <= now && mode_at_ <= start) {
      change_mode(mode_at_);
      continue;
    }
    if (start > now) return;
    start_frame(start);
  }
}

std::uint32_t BxCan::status_register() const {
  const bool sending = on_bus_ && on_bus_->mailbox >= 0, receiving = on_bus_ && on_bus_->receiving;
  return (mode_ == Mode::Init ? INAK : 0) | (mode_ == Mode::Sleep ? SLAK : 0) | (erri_ ? ERRI : 0) |
         (slaki_ ? SLAKI : 0) | (sending ? TXM : 0) | (receiving ? RXM : 0) | SAMP | RX;
}

// TSR: each mailbox's RQCP, TXOK, ALST, TERR and ABRQ in its byte; TME,
// CODE (the next empty mailbox, or with none the last to be sent) and LOW.
std::uint32_t BxCan::transmit_status() const {
  std::uint32_t tsr = 0;
  int empty = -1, last = -1, pending = 0;
  for (int i = 0; i < 3; ++i) {
    const auto n = static_cast<std::size_t>(i);
    const std::uint32_t shift = 8 * static_cast<std::uint32_t>(i);
    tsr |= ((rqcp_[n] ? 1u : 0) | (txok_[n] ? 2u : 0) | (alst_[n] ? 4u : 0) | (terr_[n] ? 8u : 0) |
            (mailboxes_[n].abort ? 0x80u : 0))
           << shift;
    if (!mailboxes_[n].pending) {
      tsr |= 1u << (26 + i);  // TMEx
      if (empty < 0) empty = i;
      continue;
    }
    ++pending;
    if (last < 0 || sends_before(last, i)) last = i;
  }
  tsr |= static_cast<std::uint32_t>(empty >= 0 ? empty : last) << 24;
  if (pending > 1) tsr |= 1u << (29 + last);  // LOWx
  return tsr;
}

// RFxR: FMPx[1:0], FULLx, FOVRx.
std::uint32_t BxCan::fifo_register(int fifo) const {
  const Fifo& f = fifos_[static_cast<std::size_t>(fifo)];
  return static_cast<std::uint32_t>(f.count) | (f.full ? FULL : 0) | (f.overrun ? FOVR : 0);
}

// ESR: EWGF, EPVF, BOFF from the counters, LEC, TEC[23:16], REC[31:24].
std::uint32_t BxCan::error_status() const {
  const bool warning = tec_ >= kWarningLevel || rec_ >= kWarningLevel;
  const bool passive = tec_ >= kPassiveLevel || rec_ >= kPassiveLevel;
  return (warning ? 1u : 0) | (passive ? 2u : 0) | (lec_ << LEC_SHIFT) | (tec_ << 16) | (rec_ << 24);
}

void BxCan::update_lines() {
  bool done = false;
  for (const bool r : rqcp_) done = done || r;
  set_line_(Line::Tx, (ier_ & TMEIE) && done);
  for (int fifo = 0; fifo < 2; ++fifo) {
    const Fifo& f = fifos_[static_cast<std::size_t>(fifo)];
    const bool request =
        ((ier_ & fmpie(fifo)) && f.count > 0) || ((ier_ & ffie(fifo)) && f.full) || ((ier_ & fovie(fifo)) && f.overrun);
    set_line_(fifo == 0 ? Line::Rx0 : Line::Rx1, request);
  }
  set_line_(Line::Sce, ((ier_ & ERRIE) && erri_) || ((ier_ & SLKIE) && slaki_));
}

RegisterRead BxCan::peek(std::uint32_t offset) {
  catch_up();
  if (offset >= TI0R && offset < RI0R) {
    const Mailbox& box = mailboxes_[(offset - TI0R) / 16];
    const std::uint32_t words[] = {box.tir, box.tdtr, box.tdlr, box.tdhr};
    return words[(offset % 16) / 4];
  }
  if (offset >= RI0R && offset < FMR) {
    if (offset >= RI0R + 32) return std::nullopt;
    const Message& m = fifos_[(offset - RI0R) / 16].messages[0];
    const std::uint32_t words[] = {m.rir, m.rdtr, m.rdlr, m.rdhr};
    return words[(offset % 16) / 4];
  }
  if (offset >= F0R1 && offset < F0R1 + 8 * kBanks) return banks_[(offset - F0R1) / 8][(offset % 8) / 4];
  switch (offset) {
    case MCR:
      return mcr_;
    case MSR:
      return status_register();
    case TSR:
      return transmit_status();
    case RF0R:
    case RF0R + 4:
      return fifo_register(static_cast<int>((offset - RF0R) / 4));
    case IER:
      return ier_;
    case ESR:
      return error_status();
    case BTR:
      return btr_;
    case FMR:
      return fmr_;
    case FM1R:
      return fm1r_;
    case FS1R:
      return fs1r_;
    case FFA1R:
      return ffa1r_;
    case FA1R:
      return fa1r_;
    default:
      return std::nullopt;
  }
}

void BxCan::ignored(std::uint32_t offset, std::uint32_t value, const std::string& why) const {
  if (on_ignored_write_) on_ignored_write_(offset, value, why);
}

RegisterRead BxCan::read(std::uint32_t offset) {
  const auto value = peek(offset);
  if (value) update_lines();
  return value;
}

bool BxCan::write(std::uint32_t offset, std::uint32_t value) {
  if (offset & 3) return false;
  if (!peek(offset)) return false;  // catches up, and refuses the offsets that hold no register
  const std::uint64_t now = device_.cycles;
  if (offset >= TI0R && offset < RI0R) {
    // a mailbox takes writes only while it is empty
    const auto index = static_cast<int>((offset - TI0R) / 16);
    Mailbox& box = mailboxes_[static_cast<std::size_t>(index)];
    if (box.pending) {
      ignored(offset, value,
              "transmit mailbox " + std::to_string(index) + " is pending: it takes writes while TSR TME" +
                  std::to_string(index) + " is set");
    } else {
      switch (offset % 16) {
        case 0:
          box.tir = value;
          if (value & TXRQ) {
            const auto n = static_cast<std::size_t>(index);
            rqcp_[n] = txok_[n] = alst_[n] = terr_[n] = false;
            box.pending = true;
            box.asked = now;
            box.order = ++requests_;
          }
          break;
        case 4:
          box.tdtr = value & 0xFFFF'010F;
          break;
        case 8:
          box.tdlr = value;
          break;
        default:
          box.tdhr = value;
          break;
      }
    }
  } else if (offset >= F0R1 && offset < F0R1 + 8 * kBanks) {
    const auto bank = static_cast<int>((offset - F0R1) / 8);
    if (filters_writable(bank)) {
      banks_[static_cast<std::size_t>(bank)][(offset % 8) / 4] = value;
    } else {
      ignored(offset, value,
              "filter bank " + std::to_string(bank) + " is active: it takes writes while FA1R FACT" +
                  std::to_string(bank) + " is clear or FMR FINIT set");
    }
  } else {
    switch (offset) {
      case MCR:
        if (value & RESET) {
          reset_controller();
          return true;
        }
        mcr_ = value & kMcrWritable;
        ask_mode();
        break;
      case MSR:  // MSR[4], MSR[2]: SLAKI and ERRI clear by writing 1; WKUI is never set
        if (value & ERRI) erri_ = false;
        if (value & SLAKI) slaki_ = false;
        break;
      case TSR:
        for (int i = 0; i < 3; ++i) {
          const auto n = static_cast<std::size_t>(i);
          const std::uint32_t bits = value >> (8 * i);
          if (bits & 1u) rqcp_[n] = txok_[n] = alst_[n] = terr_[n] = false;  // RQCPx: write 1 to clear
          if (!(bits & 0x80u) || !mailboxes_[n].pending) continue;           // ABRQx
          if (on_bus_ && on_bus_->mailbox == i) {
            mailboxes_[n].abort = true;  // the frame on the bus goes on to its end
          } else {
            complete(i, false);
          }
        }
        break;
      case RF0R:
      case RF0R + 4: {
        Fifo& f = fifos_[(offset - RF0R) / 4];
        if (value & FULL) f.full = false;  // FULLx, FOVRx: write 1 to clear
        if (value & FOVR) f.overrun = false;
        if ((value & RFOM) && f.count > 0) {  // RFOMx: releases the output mailbox
          std::rotate(f.messages.begin(), f.messages.begin() + 1, f.messages.end());
          f.messages[2] = Message{};
          --f.count;
        }
        break;
      }
      case IER:
        ier_ = value & kIerWritable;
        break;
      case ESR:  // ESR[6:4]: LEC, the only field software writes
        lec_ = (value >> LEC_SHIFT) & 7u;
        break;
      case BTR:
        if (mode_ == Mode::Init) {
          btr_ = value & kBtrWritable;
        } else {
          ignored(offset, value, "BTR takes writes in initialisation mode only: MSR INAK is clear");
        }
        break;
      case FMR:
        fmr_ = (fmr_ & ~FINIT) | (value & FINIT);
        break;
      case FM1R:  // FM1R, FS1R, FFA1R: written in filter initialisation only
      case FS1R:
      case FFA1R:
        if (fmr_ & FINIT) {
          (offset == FM1R ? fm1r_ : offset == FS1R ? fs1r_ : ffa1r_) = value & kBankBits;
        } else {
          ignored(offset, value, "FM1R, FS1R and FFA1R take writes in filter initialisation only: FMR FINIT is clear");
        }
        break;
      case FA1R:
        fa1r_ = value & kBankBits;
        break;
      default:
        break;  // the FIFOs' mailboxes are read-only
    }
  }
  catch_up();  // a request may go on the bus at once
  update_lines();
  return true;
}

std::uint64_t BxCan::read_stable_until(std::uint32_t offset) const {
  const bool timed = offset == MSR || offset == TSR || offset == RF0R || offset == RF0R + 4 || offset == ESR ||
                     (offset >= RI0R && offset < RI0R + 32) || (offset >= TI0R && offset < RI0R);
  return timed ? next_event() : kNeverChanges;
}

std::uint64_t BxCan::next_event() const {
  if (on_bus_) return std::min(on_bus_->end, mode_at_);
  return std::min({mode_at_, send_at(), arrival_at()});
}

void BxCan::raise_due(std::uint64_t) {
  catch_up();
  update_lines();
}

// MCR's RESET: the controller back to sleep, its registers to their reset
// values; the filters keep theirs.
void BxCan::reset_controller() {
  mcr_ = kMcrReset;
  ier_ = 0;
  btr_ = kBtrReset;
  mode_ = Mode::Sleep;
  mode_at_ = kNone;
  timer_from_ = device_.cycles;
  erri_ = slaki_ = false;
  mailboxes_ = {};
  requests_ = 0;
  rqcp_ = txok_ = alst_ = terr_ = {};
  fifos_ = {};
  // another node's frame goes on; the controller's own stops where it is
  if (on_bus_ && on_bus_->mailbox >= 0) {
    bus_free_ = std::max(on_bus_->start, std::min(device_.cycles, on_bus_->end));
    on_bus_.reset();
  }
  if (on_bus_) on_bus_->receiving = false;
  tec_ = rec_ = lec_ = 0;
  update_lines();
}

void BxCan::reset() {
  reset_controller();
  reset_filters();
}

void BxCan::reset_filters() {
  fmr_ = kFmrReset;
  fm1r_ = fs1r_ = ffa1r_ = fa1r_ = 0;
  banks_ = {};
}

}  // namespace vistrel::board
