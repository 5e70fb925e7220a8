#include "iwdg.h"

#include <algorithm>

namespace vistrel::board {

namespace {

constexpr Register kRegisters[] = {
    {Iwdg::KR, "KR"},                  // KR[15:0]: KEY, write-only: 0x5555 unlocks, 0xAAAA reloads, 0xCCCC starts
    {Iwdg::PR, "PR", 0, 0x7},          // PR[2:0]: PR, divide by 4 << PR
    {Iwdg::RLR, "RLR", 0xFFF, 0xFFF},  // RLR[11:0]: RL
    {Iwdg::SR, "SR"},                  // SR[1]: RVU, SR[0]: PVU
};

constexpr std::uint32_t kUnlock = 0x5555, kReload = 0xAAAA, kStart = 0xCCCC;
constexpr Picoseconds kLsiPeriod = 1000 * kPicosPerMilli / Iwdg::kLsiHz;
constexpr Picoseconds kUpdateTime = 5 * kLsiPeriod;

// PR[2:0]: divide by 4 << PR, 256 for 6 and 7.
Picoseconds count_period(std::uint32_t pr) { return kLsiPeriod * (4u << std::min<std::uint32_t>(pr, 6)); }

}  // namespace

Iwdg::Iwdg(const std::uint64_t& cycles, const Clock& clock, Expired on_expired, IgnoredWrite on_ignored_write)
    : cycles_(cycles),
      clock_(clock),
      on_expired_(std::move(on_expired)),
      on_ignored_write_(std::move(on_ignored_write)),
      registers_(kRegisters) {}

// ---- The counter: RLR down to 0, one count per prescaled LSI period.

void Iwdg::reload() {
  reloaded_at_ = now();
  period_ = count_period(registers_[PR]);
  count_from_ = registers_[RLR];
}

Picoseconds Iwdg::expires_at() const { return reloaded_at_ + (Picoseconds{count_from_} + 1) * period_; }

std::uint64_t Iwdg::next_event() const { return running_ ? clock_.cycles_at(expires_at()) : kNeverChanges; }

void Iwdg::raise_due(std::uint64_t now_cycles) {
  if (!running_ || clock_.time_at(now_cycles) < expires_at()) return;
  running_ = false;
  on_expired_();
}

// ---- Registers

std::uint32_t Iwdg::sr() const {
  const Picoseconds t = now();
  return (t < pr_settles_at_ ? PVU : 0) | (t < rlr_settles_at_ ? RVU : 0);
}

RegisterRead Iwdg::read(std::uint32_t offset) { return offset == SR ? sr() : registers_.read(offset); }

std::uint64_t Iwdg::read_stable_until(std::uint32_t offset) const {
  if (offset != SR) return kNeverChanges;
  const Picoseconds t = now();
  Picoseconds next = ~Picoseconds{0};
  for (const Picoseconds settles : {pr_settles_at_, rlr_settles_at_})
    if (settles > t) next = std::min(next, settles);
  return next == ~Picoseconds{0} ? kNeverChanges : clock_.cycles_at(next);
}

bool Iwdg::write(std::uint32_t offset, std::uint32_t value) {
  if (!registers_.holds(offset)) return false;
  switch (offset) {
    case KR:
      switch (value & 0xFFFF) {
        case kUnlock:
          unlocked_ = true;
          break;
        case kStart:
          if (!running_) reload();
          running_ = true;
          unlocked_ = false;
          break;
        case kReload:
          reload();
          unlocked_ = false;
          break;
        default:
          unlocked_ = false;
          break;
      }
      return true;
    case PR:
    case RLR:
      if (!unlocked_) {
        on_ignored_write_(offset, value, "IWDG's PR and RLR are write-protected: write 0x5555 to KR first");
        return true;
      }
      registers_.write(offset, value);
      (offset == PR ? pr_settles_at_ : rlr_settles_at_) = now() + kUpdateTime;
      return true;
    default:
      return true;  // SR is read-only
  }
}

void Iwdg::reset() {
  registers_.reset();
  unlocked_ = running_ = false;
  reloaded_at_ = period_ = 0;
  count_from_ = 0;
  pr_settles_at_ = rlr_settles_at_ = 0;
}

}  // namespace vistrel::board
