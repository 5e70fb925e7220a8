#include "wwdg.h"

namespace vistrel::board {

namespace {
constexpr Register kRegisters[] = {
    {Wwdg::CR, "CR", 0x7F},           // CR[7]: WDGA, set only; CR[6:0]: T, the counter
    {Wwdg::CFR, "CFR", 0x7F, 0x1FF},  // CFR[9]: EWI, set only; CFR[8:7]: WDGTB, CFR[6:0]: W
    {Wwdg::SR, "SR", 0, Wwdg::EWIF},  // SR[0]: EWIF, rc_w0
};
constexpr std::uint32_t kCounter = 0x7F;  // CR[6:0]: T
constexpr std::uint32_t kWindow = 0x7F;   // CFR[6:0]: W
constexpr std::uint32_t WDGTB_SHIFT = 7;  // CFR[8:7]
constexpr std::uint32_t kEarly = 0x40, kLast = 0x3F;
constexpr Picoseconds kNever = ~Picoseconds{0};
}  // namespace

Wwdg::Wwdg(const std::uint64_t& cycles, const Clock& clock, std::function<std::uint32_t()> pclk1_hz,
           Exceptions& exceptions, Expired on_expired)
    : cycles_(cycles),
      clock_(clock),
      pclk1_hz_(std::move(pclk1_hz)),
      exceptions_(exceptions),
      on_expired_(std::move(on_expired)),
      registers_(kRegisters) {}

// ---- The counter, derived from the time since its last load

Picoseconds Wwdg::count_period() const {
  const std::uint64_t divide = std::uint64_t{4096} << ((registers_[CFR] >> WDGTB_SHIFT) & 0x3);
  return static_cast<Picoseconds>(divide * 1000 * kPicosPerMilli / pclk1_hz_());
}

std::uint32_t Wwdg::counter() const {
  const std::uint64_t counts = (now() - loaded_at_) / count_period();
  return static_cast<std::uint32_t>(loaded_ - counts) & kCounter;
}

Picoseconds Wwdg::reaches(std::uint32_t value) const {
  if (loaded_ < value) return kNever;
  return loaded_at_ + (loaded_ - value) * count_period();
}

void Wwdg::update_line() { exceptions_.set_line(kIrq, ewif_ && (registers_[CFR] & EWI)); }

std::uint64_t Wwdg::next_event() const {
  Picoseconds next = kNever;
  if ((registers_[CFR] & EWI) && !early_seen_) next = reaches(kEarly);
  if (enabled_) next = std::min(next, reaches(kLast));
  return next == kNever ? kNeverChanges : clock_.cycles_at(next);
}

void Wwdg::raise_due(std::uint64_t now_cycles) {
  const Picoseconds t = clock_.time_at(now_cycles);
  if (!early_seen_ && reaches(kEarly) <= t) {
    early_seen_ = true;
    ewif_ = true;
    update_line();
  }
  if (enabled_ && reaches(kLast) <= t) {
    enabled_ = false;
    on_expired_();
  }
}

// ---- Registers

RegisterRead Wwdg::read(std::uint32_t offset) {
  switch (offset) {
    case CR:
      return counter() | (enabled_ ? WDGA : 0);
    case SR:
      return ewif_ ? EWIF : 0;
    default:
      return registers_.read(offset);
  }
}

std::uint64_t Wwdg::read_stable_until(std::uint32_t offset) const {
  switch (offset) {
    case CR:
      return clock_.cycles_at(loaded_at_ + ((now() - loaded_at_) / count_period() + 1) * count_period());
    case SR:
      return early_seen_ ? kNeverChanges : clock_.cycles_at(reaches(kEarly));
    default:
      return kNeverChanges;
  }
}

bool Wwdg::write(std::uint32_t offset, std::uint32_t value) {
  switch (offset) {
    case CR:
      // a refresh above the window resets the chip
      if (enabled_ && counter() > (registers_[CFR] & kWindow)) {
        enabled_ = false;
        on_expired_();
        return true;
      }
      enabled_ = enabled_ || (value & WDGA);
      loaded_ = value & kCounter;
      loaded_at_ = now();
      early_seen_ = loaded_ < kEarly;
      return true;
    case CFR:
      registers_.write(CFR, value);
      registers_[CFR] |= value & EWI;  // EWI only sets
      update_line();
      return true;
    case SR:  // rc_w0: writing 0 clears EWIF
      ewif_ = ewif_ && (value & EWIF);
      update_line();
      return true;
    default:
      return false;
  }
}

void Wwdg::reset() {
  enabled_ = false;
  loaded_ = kResetCounter;
  loaded_at_ = now();
  registers_.reset();
  ewif_ = false;
  early_seen_ = false;
  update_line();
}

}  // namespace vistrel::board
