#include "rtc.h"

#include <algorithm>

namespace vistrel::board {

namespace {

constexpr Register kRegisters[] = {
    // CRH[2]: OWIE, CRH[1]: ALRIE, CRH[0]: SECIE
    {Rtc::CRH, "CRH", 0, Rtc::SECIE | Rtc::ALRIE | Rtc::OWIE, NarrowWrite::Merged},
    // CRL[5]: RTOFF, CRL[4]: CNF, CRL[3]: RSF, CRL[2]: OWF, CRL[1]: ALRF, CRL[0]: SECF
    {Rtc::CRL, "CRL", Rtc::RTOFF, 0, NarrowWrite::Merged},
    {Rtc::PRLH, "PRLH", 0, 0, NarrowWrite::Merged},       // PRLH[3:0]: PRL[19:16], write-only, staged
    {Rtc::PRLL, "PRLL", 0, 0, NarrowWrite::Merged},       // PRLL[15:0]: PRL[15:0], 0x8000 after a domain reset
    {Rtc::DIVH, "DIVH", 0, 0, NarrowWrite::Merged},       // DIVH[3:0]: DIV[19:16], read-only
    {Rtc::DIVL, "DIVL", 0x8000, 0, NarrowWrite::Merged},  // DIVL[15:0]: DIV[15:0]
    {Rtc::CNTH, "CNTH", 0, 0, NarrowWrite::Merged},       // CNTH[15:0]: CNT[31:16], staged
    {Rtc::CNTL, "CNTL", 0, 0, NarrowWrite::Merged},       // CNTL[15:0]: CNT[15:0]
    {Rtc::ALRH, "ALRH", 0, 0, NarrowWrite::Merged},       // ALRH[15:0]: ALR[31:16], write-only, staged
    {Rtc::ALRL, "ALRL", 0, 0, NarrowWrite::Merged},       // ALRL[15:0]: ALR[15:0]; ALR 0xFFFFFFFF after a domain reset
};

constexpr std::uint32_t kFlags = Rtc::SECF | Rtc::ALRF | Rtc::OWF;
constexpr unsigned __int128 kPicosPerSecond = 1'000'000'000'000ULL;
constexpr Picoseconds kFar = ~Picoseconds{0};  // beyond any run: never
// Leaving configuration mode writes PRL, CNT and ALR across into the RTCCLK
// domain in three of its periods.
constexpr std::uint64_t kWriteTicks = 3;
// which of PRL, CNT and ALR configuration mode has written
constexpr std::uint32_t kStagedPrl = 1u << 0, kStagedCnt = 1u << 1, kStagedAlr = 1u << 2;

Picoseconds clamped(unsigned __int128 t) { return t >= kFar ? kFar : static_cast<Picoseconds>(t); }

}  // namespace

Rtc::Rtc(Wiring wiring) : wiring_(std::move(wiring)), registers_(kRegisters) {}

// ---- Time: RTCCLK edge k comes k periods after run_.start; DIV counts
// down from run_.div to 0, then reloads from PRL with the second's tick.

std::uint64_t Rtc::ticks(Picoseconds t) const {
  if (run_.hz == 0 || t <= run_.start) return 0;
  return static_cast<std::uint64_t>(static_cast<unsigned __int128>(t - run_.start) * run_.hz / kPicosPerSecond);
}

Picoseconds Rtc::tick_time(std::uint64_t tick) const {
  if (run_.hz == 0) return kFar;
  const unsigned __int128 span = static_cast<unsigned __int128>(tick) * kPicosPerSecond;
  return clamped(run_.start + (span + run_.hz - 1) / run_.hz);
}

std::uint64_t Rtc::seconds(std::uint64_t tick) const {
  if (tick <= run_.div) return 0;
  return 1 + (tick - run_.div - 1) / (std::uint64_t{prl_} + 1);
}

// The time of the `second`th tick of the prescaler, counting from 1.
Picoseconds Rtc::second_time(std::uint64_t second) const {
  const std::uint64_t period = std::uint64_t{prl_} + 1;
  const unsigned __int128 first = std::uint64_t{run_.div} + 1;
  const unsigned __int128 tick = first + static_cast<unsigned __int128>(second - 1) * period;
  return tick >= kFar ? kFar : tick_time(static_cast<std::uint64_t>(tick));
}

std::uint32_t Rtc::div(std::uint64_t tick) const {
  if (tick <= run_.div) return static_cast<std::uint32_t>(run_.div - tick);
  return prl_ - static_cast<std::uint32_t>((tick - run_.div - 1) % (std::uint64_t{prl_} + 1));
}

std::uint64_t Rtc::cycles_at(Picoseconds t) const { return t == kFar ? kNeverChanges : wiring_.clock.cycles_at(t); }

// RSF comes with the first RTCCLK edge after the firmware cleared it.
Picoseconds Rtc::next_rsf_edge() const { return tick_time(ticks(std::max(rsf_cleared_at_, run_.start)) + 1); }

// ---- Flags and the staged writes, brought up to time `t`.

void Rtc::advance(Picoseconds t) {
  if (commit_at_ <= t) {
    raise_flags(commit_at_);
    commit();
  }
  raise_flags(t);
}

// Each second's tick since the last look sets SECF; the counter reaching
// ALR sets ALRF and sends EXTI its edge; its wrap to 0 sets OWF.
void Rtc::raise_flags(Picoseconds t) {
  if (!rsf_ && run_.hz != 0 && next_rsf_edge() <= t) rsf_ = true;
  const std::uint64_t reached = seconds(ticks(t));
  if (reached <= seconds_seen_) return;
  const std::uint64_t passed = reached - seconds_seen_;
  const std::uint32_t seen = run_.cnt + static_cast<std::uint32_t>(seconds_seen_);
  seconds_seen_ = reached;
  flags_ |= SECF;
  if (static_cast<std::uint32_t>(alr_ - seen - 1) < passed) {
    flags_ |= ALRF;
    wiring_.alarm();
  }
  if (static_cast<std::uint32_t>(0u - seen - 1) < passed) flags_ |= OWF;
  update_line();
}

// Counting goes on from the last RTCCLK edge before `t`, at the rate RCC now gives.
void Rtc::rebase(Picoseconds t) {
  const std::uint64_t n = ticks(t);
  const Picoseconds edge = run_.hz == 0 ? t : tick_time(n);
  run_ = {edge, wiring_.rtcclk_hz(), cnt(t), div(n)};
  seconds_seen_ = 0;
}

// The staged writes land: a new PRL or CNT reloads the prescaler.
void Rtc::commit() {
  rebase(commit_at_);
  commit_at_ = kNoCommit;
  if (staged_ & kStagedPrl) prl_ = staged_prl_;
  if (staged_ & kStagedCnt) run_.cnt = staged_cnt_;
  if (staged_ & kStagedAlr) alr_ = staged_alr_;
  if (staged_ & (kStagedPrl | kStagedCnt)) run_.div = prl_;
  staged_ = 0;
}

void Rtc::clock_changed() {
  const Picoseconds t = now();
  advance(t);
  if (wiring_.rtcclk_hz() == run_.hz) return;
  rebase(t);
  if (commit_waits_for_clock_ && run_.hz != 0) {
    commit_waits_for_clock_ = false;
    commit_at_ = tick_time(kWriteTicks);
  }
}

void Rtc::update_line() { wiring_.exceptions.set_line(wiring_.irq, (flags_ & registers_[CRH] & kFlags) != 0); }

std::uint64_t Rtc::next_event() const {
  std::uint64_t next = commit_at_ == kNoCommit ? kNeverChanges : cycles_at(commit_at_);
  if (run_.hz == 0) return next;
  // the alarm always counts: it reaches EXTI whatever ALRIE says
  const std::uint32_t seen = run_.cnt + static_cast<std::uint32_t>(seconds_seen_);
  std::uint64_t ahead = std::uint64_t{static_cast<std::uint32_t>(alr_ - seen - 1)} + 1;
  if (registers_[CRH] & SECIE) ahead = 1;
  if (registers_[CRH] & OWIE)
    ahead = std::min<std::uint64_t>(ahead, std::uint64_t{static_cast<std::uint32_t>(0u - seen - 1)} + 1);
  return std::min(next, cycles_at(second_time(seconds_seen_ + ahead)));
}

void Rtc::raise_due(std::uint64_t now_cycles) { advance(wiring_.clock.time_at(now_cycles)); }

// ---- Registers

std::uint32_t Rtc::crl() const {
  const bool writing = commit_at_ != kNoCommit || commit_waits_for_clock_;
  return flags_ | (rsf_ ? RSF : 0) | (cnf_ ? CNF : 0) | (writing ? 0 : RTOFF);
}

RegisterRead Rtc::read(std::uint32_t offset) {
  const Picoseconds t = now();
  advance(t);
  switch (offset) {
    case CRL:
      return crl();
    case DIVH:
      return div(ticks(t)) >> 16;
    case DIVL:
      return div(ticks(t)) & 0xFFFF;
    case CNTH:
      return cnt(t) >> 16;
    case CNTL:
      return cnt(t) & 0xFFFF;
    default:
      return registers_.read(offset);  // PRL and ALR are write-only: they read 0
  }
}

std::uint64_t Rtc::read_stable_until(std::uint32_t offset) const {
  const Picoseconds t = now();
  switch (offset) {
    case CRL: {
      Picoseconds next = std::min(commit_at_, second_time(seconds(ticks(t)) + 1));
      if (!rsf_) next = std::min(next, next_rsf_edge());
      return cycles_at(next);
    }
    case CNTH:
    case CNTL:
      return cycles_at(std::min(commit_at_, second_time(seconds(ticks(t)) + 1)));
    case DIVH:
    case DIVL:
      return cycles_at(std::min(commit_at_, tick_time(ticks(t) + 1)));
    default:
      return kNeverChanges;
  }
}

bool Rtc::write(std::uint32_t offset, std::uint32_t value) {
  if (!registers_.holds(offset)) return false;
  advance(now());
  value &= 0xFFFF;
  if (!wiring_.writable()) {
    wiring_.on_ignored_write(offset, value, "the backup domain is write-protected: PWR_CR DBP is clear");
    return true;
  }
  if (!(crl() & RTOFF)) {
    wiring_.on_ignored_write(offset, value, "the RTC is busy with its last write: CRL RTOFF is 0");
    return true;
  }
  switch (offset) {
    case CRH:
      registers_.write(CRH, value);
      update_line();
      break;
    case CRL:
      write_crl(value);
      break;
    case DIVH:  // read-only
    case DIVL:
      break;
    default:
      stage(offset, value);
      break;
  }
  return true;
}

// SECF, ALRF, OWF and RSF: rc_w0. CNF set enters configuration mode; cleared,
// it leaves it and starts the write of what was staged.
void Rtc::write_crl(std::uint32_t value) {
  flags_ &= value | ~kFlags;
  if (!(value & RSF)) {
    rsf_ = false;
    rsf_cleared_at_ = now();
  }
  update_line();
  const bool enter = value & CNF;
  if (enter && !cnf_) {
    staged_prl_ = prl_;
    staged_cnt_ = cnt(now());
    staged_alr_ = alr_;
    staged_ = 0;
  }
  if (!enter && cnf_) {
    if (run_.hz == 0) {
      commit_waits_for_clock_ = true;
    } else {
      commit_at_ = tick_time(ticks(now()) + kWriteTicks);
    }
  }
  cnf_ = enter;
}

// PRL, CNT and ALR take writes only in configuration mode, each half on its own.
void Rtc::stage(std::uint32_t offset, std::uint32_t value) {
  if (!cnf_) {
    wiring_.on_ignored_write(offset, value,
                             "PRL, CNT and ALR are written only in configuration mode: CRL CNF is clear");
    return;
  }
  auto half = [value](std::uint32_t& word, bool high) {
    word = high ? (word & 0xFFFF) | value << 16 : (word & 0xFFFF'0000u) | value;
  };
  switch (offset) {
    case PRLH:
      staged_prl_ = (staged_prl_ & 0xFFFF) | (value & 0xF) << 16;
      staged_ |= kStagedPrl;
      break;
    case PRLL:
      half(staged_prl_, false);
      staged_ |= kStagedPrl;
      break;
    case CNTH:
    case CNTL:
      half(staged_cnt_, offset == CNTH);
      staged_ |= kStagedCnt;
      break;
    default:  // ALRH, ALRL
      half(staged_alr_, offset == ALRH);
      staged_ |= kStagedAlr;
      break;
  }
}

void Rtc::reset() {
  advance(now());
  registers_.reset();
  flags_ = 0;
  cnf_ = rsf_ = false;
  rsf_cleared_at_ = now();
  staged_ = 0;
  update_line();
}

void Rtc::clear_domain() {
  run_ = {now(), 0, 0, kResetDiv};
  prl_ = kResetPrl;
  alr_ = kResetAlr;
  seconds_seen_ = 0;
  registers_.reset();
  flags_ = 0;
  cnf_ = rsf_ = false;
  rsf_cleared_at_ = now();
  staged_ = 0;
  commit_at_ = kNoCommit;
  commit_waits_for_clock_ = false;
  update_line();
}

}  // namespace vistrel::board
