#include "bxcan.h"

#include <algorithm>

namespace vistrel::board {

namespace {

constexpr std::uint32_t kBankBits = (1u << BxCan::kBanks) - 1;
constexpr std::uint32_t TDTR = 4, TDLR = 8, TDHR = 12;  // a transmit mailbox's words after its TIxR

// The controller's registers, the three transmit and two FIFO mailboxes,
// the filter registers, then two words a filter bank.
constexpr std::size_t kRows = 8 + 4 * 3 + 4 * 2 + 5 + 2 * BxCan::kBanks;
constexpr std::array<Register, kRows> registers() {
  std::array<Register, kRows> rows{};
  std::size_t row = 0;
  // MCR[16]: DBF, MCR[15]: RESET, MCR[7]: TTCM, MCR[6]: ABOM, MCR[5]: AWUM, MCR[4]: NART, MCR[3]: RFLM,
  // MCR[2]: TXFP, MCR[1]: SLEEP, MCR[0]: INRQ
  rows[row++] = {BxCan::MCR, "MCR", 0x0001'0002, 0x0001'00FF};
  // MSR[11]: RX, MSR[10]: SAMP, MSR[9]: RXM, MSR[8]: TXM, MSR[4]: SLAKI, MSR[3]: WKUI, MSR[2]: ERRI,
  // MSR[1]: SLAK, MSR[0]: INAK; SLAKI, WKUI and ERRI rc_w1
  rows[row++] = {BxCan::MSR, "MSR", 0x0000'0C02};
  // TSR[31:29]: LOWx, TSR[28:26]: TMEx, TSR[25:24]: CODE; mailbox x's byte: ABRQx[7], TERRx[3], ALSTx[2],
  // TXOKx[1], RQCPx[0]
  rows[row++] = {BxCan::TSR, "TSR", 0x1C00'0000};
  // RFxR[5]: RFOMx, RFxR[4]: FOVRx, RFxR[3]: FULLx, RFxR[1:0]: FMPx
  rows[row++] = {BxCan::RF0R, "RF0R"};
  rows[row++] = {BxCan::RF0R + 4, "RF1R"};
  // IER[17]: SLKIE, IER[16]: WKUIE, IER[15]: ERRIE, IER[11]: LECIE, IER[10]: BOFIE, IER[9]: EPVIE,
  // IER[8]: EWGIE, IER[6:4]: FOVIE1, FFIE1, FMPIE1, IER[3:1]: FOVIE0, FFIE0, FMPIE0, IER[0]: TMEIE
  rows[row++] = {BxCan::IER, "IER", 0, 0x0003'8F7F};
  // ESR[31:24]: REC, ESR[23:16]: TEC, ESR[6:4]: LEC, ESR[2]: BOFF, ESR[1]: EPVF, ESR[0]: EWGF
  rows[row++] = {BxCan::ESR, "ESR"};
  // BTR[31]: SILM, BTR[30]: LBKM, BTR[25:24]: SJW, BTR[22:20]: TS2, BTR[19:16]: TS1, BTR[9:0]: BRP;
  // reset SJW 1, TS2 2, TS1 3, BRP 0
  rows[row++] = {BxCan::BTR, "BTR", 0x0123'0000, 0xC37F'03FF};
  for (std::uint32_t box = 0; box < 3; ++box) {
    const std::uint32_t at = BxCan::TI0R + 0x10 * box;
    // TIxR[31:21]: STID, TIxR[31:3]: EXID, TIxR[2]: IDE, TIxR[1]: RTR, TIxR[0]: TXRQ
    rows[row++] = {at, "TIxR", 0, 0xFFFF'FFFF};
    rows[row++] = {at + TDTR, "TDTxR", 0, 0xFFFF'010F};  // TDTxR[31:16]: TIME, TDTxR[8]: TGT, TDTxR[3:0]: DLC
    rows[row++] = {at + TDLR, "TDLxR", 0, 0xFFFF'FFFF};  // TDLxR[31:0]: DATA3 .. DATA0
    rows[row++] = {at + TDHR, "TDHxR", 0, 0xFFFF'FFFF};  // TDHxR[31:0]: DATA7 .. DATA4
  }
  // RIxR, RDTxR, RDLxR, RDHxR: the FIFO's output mailbox, read-only
  for (std::uint32_t fifo = 0; fifo < 2; ++fifo) {
    const std::uint32_t at = BxCan::RI0R + 0x10 * fifo;
    rows[row++] = {at, "RIxR"};
    rows[row++] = {at + 4, "RDTxR"};
    rows[row++] = {at + 8, "RDLxR"};
    rows[row++] = {at + 12, "RDHxR"};
  }
  rows[row++] = {BxCan::FMR, "FMR", 0x2A1C'0E01, BxCan::FINIT};  // FMR[0]: FINIT
  // FM1R, FS1R, FFA1R, FA1R: a bit a bank, [13:0]
  rows[row++] = {BxCan::FM1R, "FM1R", 0, kBankBits};
  rows[row++] = {BxCan::FS1R, "FS1R", 0, kBankBits};
  rows[row++] = {BxCan::FFA1R, "FFA1R", 0, kBankBits};
  rows[row++] = {BxCan::FA1R, "FA1R", 0, kBankBits};
  for (std::uint32_t bank = 0; bank < BxCan::kBanks; ++bank) {  // FiRx[31:0]: FB31 .. FB0
    rows[row++] = {BxCan::F0R1 + 8 * bank, "FiR1", 0, 0xFFFF'FFFF};
    rows[row++] = {BxCan::F0R1 + 8 * bank + 4, "FiR2", 0, 0xFFFF'FFFF};
  }
  return rows;
}
constexpr auto kRegisters = registers();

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
    : device_(std::move(device)),
      set_line_(std::move(set_line)),
      on_ignored_write_(std::move(on_ignored_write)),
      registers_(kRegisters) {
  reset_controller();
  reset_filters();
}

// A bit is 1 + (TS1+1) + (TS2+1) time quanta of (BRP+1) PCLK1 clocks.
std::uint64_t BxCan::bit_cycles() const {
  const std::uint32_t btr = registers_[BTR];
  const std::uint64_t brp = btr & 0x3FF, ts1 = (btr >> 16) & 0xF, ts2 = (btr >> 20) & 7;
  return (brp + 1) * (3 + ts1 + ts2) * device_.tick_cycles();
}

// SLEEP wins over INRQ: firmware clears SLEEP to go from sleep to initialisation.
BxCan::Mode BxCan::requested() const {
  if (registers_[MCR] & SLEEP) return Mode::Sleep;
  return (registers_[MCR] & INRQ) ? Mode::Init : Mode::Normal;
}

CanFrame BxCan::mailbox_frame(int index) const {
  const std::uint32_t at = mailbox_at(index);
  const std::uint32_t tir = registers_[at], tdlr = registers_[at + TDLR], tdhr = registers_[at + TDHR];
  CanFrame frame;
  frame.extended = (tir & IDE) != 0;
  frame.id = frame.extended ? tir >> 3 : tir >> 21;
  frame.remote = (tir & RTR) != 0;
  frame.dlc = static_cast<std::uint8_t>(registers_[at + TDTR] & 0xF);
  for (std::size_t i = 0; i < 4; ++i) {
    frame.data[i] = static_cast<std::uint8_t>(tdlr >> (8 * i));
    frame.data[i + 4] = static_cast<std::uint8_t>(tdhr >> (8 * i));
  }
  return frame;
}

// Whether mailbox a goes before mailbox b: TXFP by request order, else by
// identifier, the lower number first among equal ones.
bool BxCan::sends_before(int a, int b) const {
  if (registers_[MCR] & TXFP)
    return mailboxes_[static_cast<std::size_t>(a)].order < mailboxes_[static_cast<std::size_t>(b)].order;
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
bool BxCan::may_send() const { return participating() && (!(registers_[BTR] & SILM) || (registers_[BTR] & LBKM)); }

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
  if (events_.pending(Event::ModeChange) && next_mode_ == target) return;
  if (target == mode_) {
    events_.cancel(Event::ModeChange);
    return;
  }
  next_mode_ = target;
  const std::uint64_t now = device_.cycles;
  if (target == Mode::Normal) {
    const std::uint64_t quiet = on_bus_ ? std::max(now, events_.at(Event::FrameEnd)) : now;
    events_.set(Event::ModeChange, quiet + kSyncBits * bit_cycles());
    return;
  }
  const bool taking_part = on_bus_ && (on_bus_->mailbox >= 0 || on_bus_->receiving);
  const std::uint64_t at = taking_part ? events_.at(Event::FrameEnd) : now;
  events_.set(Event::ModeChange, at);
  if (at <= now) change_mode(now);
}

void BxCan::change_mode(std::uint64_t at) {
  mode_ = next_mode_;
  events_.cancel(Event::ModeChange);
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
    if (registers_[MCR] & NART) complete(index, false);
    ours = false;
  }
  if (ours) {
    const CanFrame frame = mailbox_frame(index);
    const int bits = can_frame_bits(frame);
    std::uint64_t end = at + static_cast<std::uint64_t>(bits) * bit;
    OnBus sending{frame, index, at, false, false};
    sending.acked = (registers_[BTR] & LBKM) != 0;
    if (!(registers_[BTR] & SILM) && wire_) sending.acked = wire_->carried(frame, true, at, end) || sending.acked;
    if (!sending.acked) {
      // the ACK slot stays recessive: an error frame follows at once
      const std::uint64_t passive = tec_ >= kPassiveLevel ? kSuspendBits : 0;
      end = at + (static_cast<std::uint64_t>(bits - kBitsAfterAckSlot) + kErrorFrameBits + passive) * bit;
    }
    if (registers_[MCR] & TTCM) {
      std::uint32_t& tdtr = registers_[mailbox_at(index) + TDTR];
      tdtr = (tdtr & 0xFFFF) | (std::uint32_t{time_stamp(at)} << 16);
    }
    on_bus_ = sending;
    events_.set(Event::FrameEnd, end);
    return;
  }
  if (!arrival) return;
  wire_->take_arrival();
  const std::uint64_t end = at + static_cast<std::uint64_t>(can_frame_bits(arrival->frame)) * bit;
  wire_->carried(arrival->frame, false, at, end);
  on_bus_ = OnBus{arrival->frame, -1, at, true, participating() && !(registers_[BTR] & LBKM)};
  events_.set(Event::FrameEnd, end);
}

// The frame on the bus has ended: a mailbox's sent, or its error counted
// and the frame tried again; another node's received.
void BxCan::finish_frame() {
  const OnBus frame = *on_bus_;
  const std::uint64_t end = events_.at(Event::FrameEnd);
  on_bus_.reset();
  events_.cancel(Event::FrameEnd);
  const std::uint64_t bit = bit_cycles();
  bus_free_ = end + kCanIntermissionBits * bit;
  if (frame.mailbox < 0) {
    if (frame.receiving) receive(frame.frame, frame.start);
    if (events_.pending(Event::ModeChange) && next_mode_ == Mode::Normal)
      events_.set(Event::ModeChange, std::max(events_.at(Event::ModeChange), end + kSyncBits * bit));
    return;
  }
  if (frame.acked) {
    if (registers_[BTR] & LBKM) receive(frame.frame, frame.start);
    if (tec_ > 0) --tec_;
    lec_ = 0;
    complete(frame.mailbox, true);
    return;
  }
  lec_ = kAckError;
  terr_[static_cast<std::size_t>(frame.mailbox)] = true;
  if (registers_[IER] & LECIE) erri_ = true;
  // an error-passive transmitter counts no acknowledgement error
  if (tec_ < kPassiveLevel) {
    const std::uint32_t before = tec_;
    tec_ += 8;
    if (before < kWarningLevel && tec_ >= kWarningLevel && (registers_[IER] & EWGIE)) erri_ = true;
    if (tec_ >= kPassiveLevel && (registers_[IER] & EPVIE)) erri_ = true;
  }
  if ((registers_[MCR] & NART) || mailboxes_[static_cast<std::size_t>(frame.mailbox)].abort)
    complete(frame.mailbox, false);
}

// A request done, sent or not: RQCP, TXOK as it went, the mailbox empty.
void BxCan::complete(int index, bool ok) {
  const auto i = static_cast<std::size_t>(index);
  rqcp_[i] = true;
  txok_[i] = ok;
  mailboxes_[i].pending = mailboxes_[i].abort = false;
  registers_[mailbox_at(index)] &= ~TXRQ;
}

// The filter banks in order of priority: 32-bit before 16-bit, list
// before mask, then by bank. The first match names the FIFO, and FMI its
// place among the filters of that FIFO's banks, active or not.
void BxCan::receive(const CanFrame& frame, std::uint64_t start) {
  if (registers_[FMR] & FINIT) return;  // filter initialisation holds reception off
  const std::uint32_t word = identifier_word(frame), half = short_identifier(frame);
  constexpr int kNoMatch = 4;  // ranks 0-3: 32-bit list, 32-bit mask, 16-bit list, 16-bit mask
  int best_rank = kNoMatch, best_bank = 0, best_position = 0;
  for (int bank = 0; bank < kBanks; ++bank) {
    if (!((registers_[FA1R] >> bank) & 1u)) continue;
    const bool wide = (registers_[FS1R] >> bank) & 1u, list = (registers_[FM1R] >> bank) & 1u;
    const std::array<std::uint32_t, 2> r = {registers_[bank_at(bank)], registers_[bank_at(bank) + 4]};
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
  const auto fifo = static_cast<int>((registers_[FFA1R] >> best_bank) & 1u);
  int fmi = best_position;
  for (int bank = 0; bank < best_bank; ++bank) {
    if (static_cast<int>((registers_[FFA1R] >> bank) & 1u) != fifo) continue;
    fmi += ((registers_[FS1R] >> bank) & 1u) ? ((registers_[FM1R] >> bank) & 1u ? 2 : 1)
                                             : ((registers_[FM1R] >> bank) & 1u ? 4 : 2);
  }
  const std::uint32_t time = (registers_[MCR] & TTCM) ? std::uint32_t{time_stamp(start)} << 16 : 0;
  const Message message{word, time | (static_cast<std::uint32_t>(fmi) << 8) | frame.dlc,
                        frame.remote ? 0 : little_endian(frame.data, 0),
                        frame.remote ? 0 : little_endian(frame.data, 4)};
  Fifo& f = fifos_[static_cast<std::size_t>(fifo)];
  if (rec_ > 0) --rec_;
  lec_ = 0;
  if (f.count == 3) {
    // overrun: the last message gives way, or with RFLM the new one is lost
    f.overrun = true;
    if (!(registers_[MCR] & RFLM)) f.messages[2] = message;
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
      if (!events_.due(Event::FrameEnd, now)) return;
      finish_frame();
      continue;
    }
    const std::uint64_t start = std::min(send_at(), arrival_at());
    const std::uint64_t mode_at = events_.at(Event::ModeChange);
    if (mode_at <= now && mode_at <= start) {
      change_mode(mode_at);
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
  set_line_(Line::Tx, (registers_[IER] & TMEIE) && done);
  for (int fifo = 0; fifo < 2; ++fifo) {
    const Fifo& f = fifos_[static_cast<std::size_t>(fifo)];
    const bool request = ((registers_[IER] & fmpie(fifo)) && f.count > 0) ||
                         ((registers_[IER] & ffie(fifo)) && f.full) || ((registers_[IER] & fovie(fifo)) && f.overrun);
    set_line_(fifo == 0 ? Line::Rx0 : Line::Rx1, request);
  }
  set_line_(Line::Sce, ((registers_[IER] & ERRIE) && erri_) || ((registers_[IER] & SLKIE) && slaki_));
}

RegisterRead BxCan::peek(std::uint32_t offset) {
  catch_up();
  if (offset >= RI0R && offset < RI0R + 32) {
    const Message& m = fifos_[(offset - RI0R) / 16].messages[0];
    const std::uint32_t words[] = {m.rir, m.rdtr, m.rdlr, m.rdhr};
    return words[(offset % 16) / 4];
  }
  switch (offset) {
    case MSR:
      return status_register();
    case TSR:
      return transmit_status();
    case RF0R:
    case RF0R + 4:
      return fifo_register(static_cast<int>((offset - RF0R) / 4));
    case ESR:
      return error_status();
    default:
      return registers_.read(offset);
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
      registers_.write(offset, value);
      if (offset == mailbox_at(index) && (value & TXRQ)) {
        const auto n = static_cast<std::size_t>(index);
        rqcp_[n] = txok_[n] = alst_[n] = terr_[n] = false;
        box.pending = true;
        box.asked = now;
        box.order = ++requests_;
      }
    }
  } else if (offset >= F0R1 && offset < F0R1 + 8 * kBanks) {
    const auto bank = static_cast<int>((offset - F0R1) / 8);
    if (filters_writable(bank)) {
      registers_.write(offset, value);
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
        registers_.write(MCR, value);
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
      case ESR:  // ESR[6:4]: LEC, the only field software writes
        lec_ = (value >> LEC_SHIFT) & 7u;
        break;
      case BTR:
        if (mode_ == Mode::Init) {
          registers_.write(BTR, value);
        } else {
          ignored(offset, value, "BTR takes writes in initialisation mode only: MSR INAK is clear");
        }
        break;
      case FM1R:  // FM1R, FS1R, FFA1R: written in filter initialisation only
      case FS1R:
      case FFA1R:
        if (registers_[FMR] & FINIT) {
          registers_.write(offset, value);
        } else {
          ignored(offset, value, "FM1R, FS1R and FFA1R take writes in filter initialisation only: FMR FINIT is clear");
        }
        break;
      default:
        registers_.write(offset, value);  // IER, FMR, FA1R; the FIFOs' mailboxes are read-only
        break;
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
  if (on_bus_) return events_.next();
  return std::min({events_.next(), send_at(), arrival_at()});
}

void BxCan::raise_due(std::uint64_t) {
  catch_up();
  update_lines();
}

// MCR's RESET: the controller back to sleep, its registers to their reset
// values; the filters keep theirs.
void BxCan::reset_controller() {
  registers_.reset(MCR, FMR);  // the controller's registers and mailboxes
  mode_ = Mode::Sleep;
  events_.cancel(Event::ModeChange);
  timer_from_ = device_.cycles;
  erri_ = slaki_ = false;
  mailboxes_ = {};
  requests_ = 0;
  rqcp_ = txok_ = alst_ = terr_ = {};
  fifos_ = {};
  // another node's frame goes on; the controller's own stops where it is
  if (on_bus_ && on_bus_->mailbox >= 0) {
    bus_free_ = std::max(on_bus_->start, std::min(device_.cycles, events_.at(Event::FrameEnd)));
    on_bus_.reset();
    events_.cancel(Event::FrameEnd);
  }
  if (on_bus_) on_bus_->receiving = false;
  tec_ = rec_ = lec_ = 0;
  update_lines();
}

void BxCan::reset() {
  reset_controller();
  reset_filters();
}

void BxCan::reset_filters() { registers_.reset(FMR, bank_at(kBanks)); }

}  // namespace vistrel::board
