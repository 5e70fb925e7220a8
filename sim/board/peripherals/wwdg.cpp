/*
 * Derives the count from the value and time of the last load, so nothing has to be stepped as it
 * runs down. A CR write starts a new load, next_event turns the arrivals at 0x40 and 0x3F into
 * cycles, and raise_due acts on them when they are due. Times are kept in picoseconds and
 * converted through the clock. The count runs even while the watchdog is disabled; enabled_ only
 * decides whether the chip is reset.
 */
#include "wwdg.h"

namespace vistrel::board {

namespace {
constexpr std::uint32_t kCounter = 0x7F;      // CR[6:0]: T
constexpr std::uint32_t kWindow = 0x7F;       // CFR[6:0]: W
constexpr std::uint32_t WDGTB_SHIFT = 7;      // CFR[8:7]
constexpr std::uint32_t kCfrWritable = 0x1FF;  // W and WDGTB; EWI only sets
constexpr std::uint32_t kEarly = 0x40, kLast = 0x3F;
constexpr Picoseconds kNever = ~Picoseconds{0};
}  // namespace

Wwdg::Wwdg(const std::uint64_t& cycles, const Clock& clock, std::function<std::uint32_t()> pclk1_hz,
           Exceptions& exceptions, Expired on_expired)
    : cycles_(cycles),
      clock_(clock),
      pclk1_hz_(std::move(pclk1_hz)),
      exceptions_(exceptions),
      on_expired_(std::move(on_expired)) {}

// ---- The counter, derived from the time since its last load

Picoseconds Wwdg::count_period() const {
  const std::uint64_t divide = std::uint64_t{4096} << ((cfr_ >> WDGTB_SHIFT) & 0x3);
  // At 36 MHz and WDGTB 0 this is 4096 / 36 MHz, or 113,777,777 ps after truncation; WDGTB 3 makes
  // it eight times as long.
  return static_cast<Picoseconds>(divide * 1000 * kPicosPerMilli / pclk1_hz_());
}

std::uint32_t Wwdg::counter() const {
  const std::uint64_t counts = (now() - loaded_at_) / count_period();
  // The mask wraps the count within 7 bits: loaded with 0x10, it shows 0x7F after 0x11 counts.
  return static_cast<std::uint32_t>(loaded_ - counts) & kCounter;
}

Picoseconds Wwdg::reaches(std::uint32_t value) const {
  if (loaded_ < value) return kNever;
  // From 0x7F, 0x40 is 63 periods away and 0x3F is 64.
  return loaded_at_ + (loaded_ - value) * count_period();
}

void Wwdg::update_line() { exceptions_.set_line(kIrq, ewif_ && (cfr_ & EWI)); }

std::uint64_t Wwdg::next_event() const {
  Picoseconds next = kNever;
  if ((cfr_ & EWI) && !early_seen_) next = reaches(kEarly);
  if (enabled_) next = std::min(next, reaches(kLast));
  // kNever is a time, not a cycle number, so it is translated rather than converted by the clock.
  return next == kNever ? kNeverChanges : clock_.cycles_at(next);
}

void Wwdg::raise_due(std::uint64_t now_cycles) {
  const Picoseconds t = clock_.time_at(now_cycles);
  // early_seen_ is kept apart from ewif_ so that software can clear EWIF without the same load
  // raising it again.
  if (!early_seen_ && reaches(kEarly) <= t) {
    early_seen_ = true;
    ewif_ = true;
    update_line();
  }
  if (enabled_ && reaches(kLast) <= t) {
    // Cleared before the callback, so the same expiry is not due again.
    enabled_ = false;
    on_expired_();
  }
}

// ---- Registers

RegisterRead Wwdg::read(std::uint32_t offset) {
  switch (offset) {
    case CR:
      return counter() | (enabled_ ? WDGA : 0);
    case CFR:
      return cfr_;
    case SR:
      return ewif_ ? EWIF : 0;
    default:
      return std::nullopt;
  }
}

std::uint64_t Wwdg::read_stable_until(std::uint32_t offset) const {
  switch (offset) {
    case CR:
      return clock_.cycles_at(loaded_at_ + ((now() - loaded_at_) / count_period() + 1) * count_period());
    case SR:
      // A load below 0x40 has early_seen_ set, so reaches() cannot answer kNever here.
      return early_seen_ ? kNeverChanges : clock_.cycles_at(reaches(kEarly));
    default:
      return kNeverChanges;
  }
}

bool Wwdg::write(std::uint32_t offset, std::uint32_t value) {
  switch (offset) {
    case CR:
      // a refresh above the window resets the chip
      if (enabled_ && counter() > (cfr_ & kWindow)) {
        // With W at 0x50, a write at count 0x60 ends here and its value is not loaded, while one
        // at 0x50 is accepted.
        enabled_ = false;
        on_expired_();
        return true;
      }
      enabled_ = enabled_ || (value & WDGA);
      loaded_ = value & kCounter;
      loaded_at_ = now();
      // Counting down from below 0x40 does not arrive there, so the early wakeup is marked as
      // done. A load of exactly 0x40 is due at once.
      early_seen_ = loaded_ < kEarly;
      return true;
    case CFR:
      cfr_ = (value & kCfrWritable) | (cfr_ & EWI) | (value & EWI);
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
  cfr_ = kResetCfr;
  ewif_ = false;
  early_seen_ = false;
  update_line();
}

}  // namespace vistrel::board
