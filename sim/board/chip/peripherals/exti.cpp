#include "exti.h"

#include <algorithm>

namespace vistrel::board {

namespace {

constexpr Register kRegisters[] = {
    {Exti::IMR, "IMR", 0, Exti::kLines},      // IMR[18:0]: MRx, the interrupt mask of line x
    {Exti::EMR, "EMR", 0, Exti::kLines},      // EMR[18:0]: MRx, the event mask
    {Exti::RTSR, "RTSR", 0, Exti::kLines},    // RTSR[18:0]: TRx, the rising edge selects
    {Exti::FTSR, "FTSR", 0, Exti::kLines},    // FTSR[18:0]: TRx, the falling edge selects
    {Exti::SWIER, "SWIER", 0, Exti::kLines},  // SWIER[18:0]: SWIERx, a software pend; PR clears it
    {Exti::PR, "PR", 0, Exti::kLines},        // PR[18:0]: PRx, pending; rc_w1
};

// The NVIC's interrupt of each group of lines, and the lines it gathers.
struct Group {
  int irq;
  std::uint32_t lines;
};
constexpr std::array<Group, 10> kGroups = {{
    {6, 1u << 0},    // EXTI0
    {7, 1u << 1},    // EXTI1
    {8, 1u << 2},    // EXTI2
    {9, 1u << 3},    // EXTI3
    {10, 1u << 4},   // EXTI4
    {23, 0x03E0},    // EXTI9_5
    {40, 0xFC00},    // EXTI15_10
    {1, 1u << 16},   // PVD
    {41, 1u << 17},  // RTCAlarm
    {42, 1u << 18},  // USBWakeUp
}};

}  // namespace

Exti::Exti(Exceptions& exceptions, Inputs inputs, std::function<void()> event)
    : exceptions_(exceptions), inputs_(std::move(inputs)), event_(std::move(event)), registers_(kRegisters) {}

// ---- Lines

void Exti::sample() {
  std::uint32_t now = levels_;
  for (int line = 0; line < kPinLines; ++line)
    if ((watched() >> line) & 1) now = inputs_.level(line) ? now | (1u << line) : now & ~(1u << line);
  const std::uint32_t rose = now & ~levels_, fell = levels_ & ~now;
  levels_ = now;
  const std::uint32_t edges = (rose & registers_[RTSR]) | (fell & registers_[FTSR]);
  pend(edges);
  signal(edges);
  schedule();
}

void Exti::rise(std::uint32_t lines) {
  const std::uint32_t edges = lines & ~0xFFFFu & registers_[RTSR];
  pend(edges);
  signal(edges);
}

// The watched lines' levels are current (every change is sampled): only a
// line that begins to be watched, or moves, takes its level afresh.
void Exti::resample() {
  levels_ = 0;
  for (int line = 0; line < kPinLines; ++line)
    if (inputs_.level(line)) levels_ |= 1u << line;
  schedule();
}

// A masked line pends nothing.
void Exti::pend(std::uint32_t lines) {
  if ((lines & registers_[IMR]) == 0) return;
  registers_[PR] |= lines & registers_[IMR];
  update_lines();
}

// An event on a line EMR unmasks.
void Exti::signal(std::uint32_t lines) {
  if (lines & registers_[EMR]) event_();
}

void Exti::update_lines() {
  const std::uint32_t requests = registers_[PR] & registers_[IMR];
  for (const Group& group : kGroups) exceptions_.set_line(group.irq, (requests & group.lines) != 0);
}

// The next change of a watched pin, as it stood at the last look: once its
// time has come the pin already points to the change after it.
void Exti::schedule() {
  due_ = kNeverChanges;
  for (int line = 0; line < kPinLines; ++line)
    if ((watched() >> line) & 1) due_ = std::min(due_, inputs_.stable_until(line));
}

void Exti::raise_due(std::uint64_t) { sample(); }

// ---- Registers

bool Exti::write(std::uint32_t offset, std::uint32_t value) {
  if (!registers_.holds(offset)) return false;
  switch (offset) {
    case SWIER: {  // a bit going from 0 to 1 on an unmasked line pends it or sends its event
      const std::uint32_t rising = value & kLines & ~registers_[SWIER];
      pend(rising);
      signal(rising);
      registers_[SWIER] |= value & registers_[IMR];
      break;
    }
    case PR:  // rc_w1: writing 1 clears the line's pending bit and its SWIER bit
      registers_[PR] &= ~value;
      registers_[SWIER] &= ~value;
      break;
    default:  // IMR, EMR, RTSR and FTSR: the lines watched may have changed
      registers_.write(offset, value);
      resample();
      break;
  }
  update_lines();
  return true;
}

void Exti::reset() {
  registers_.reset();
  update_lines();
  schedule();
}

}  // namespace vistrel::board
