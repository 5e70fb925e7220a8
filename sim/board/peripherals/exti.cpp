#include "exti.h"

#include <algorithm>

namespace vistrel::board {

namespace {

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
    : exceptions_(exceptions), inputs_(std::move(inputs)), event_(std::move(event)) {}

// ---- Lines

void Exti::sample() {
  std::uint32_t now = levels_;
  for (int line = 0; line < kPinLines; ++line)
    if ((watched() >> line) & 1) now = inputs_.level(line) ? now | (1u << line) : now & ~(1u << line);
  const std::uint32_t rose = now & ~levels_, fell = levels_ & ~now;
  levels_ = now;
  const std::uint32_t edges = (rose & rtsr_) | (fell & ftsr_);
  pend(edges);
  signal(edges);
  schedule();
}

void Exti::rise(std::uint32_t lines) {
  const std::uint32_t edges = lines & ~0xFFFFu & rtsr_;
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
  if ((lines & imr_) == 0) return;
  pr_ |= lines & imr_;
  update_lines();
}

// An event on a line EMR unmasks.
void Exti::signal(std::uint32_t lines) {
  if (lines & emr_) event_();
}

void Exti::update_lines() {
  const std::uint32_t requests = pr_ & imr_;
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

RegisterRead Exti::read(std::uint32_t offset) {
  switch (offset) {
    case IMR:
      return imr_;
    case EMR:
      return emr_;
    case RTSR:
      return rtsr_;
    case FTSR:
      return ftsr_;
    case SWIER:
      return swier_;
    case PR:
      return pr_;
    default:
      return std::nullopt;
  }
}

bool Exti::write(std::uint32_t offset, std::uint32_t value) {
  value &= kLines;
  switch (offset) {
    case IMR:
      imr_ = value;
      resample();
      break;
    case EMR:
      emr_ = value;
      resample();
      break;
    case RTSR:
      rtsr_ = value;
      resample();
      break;
    case FTSR:
      ftsr_ = value;
      resample();
      break;
    case SWIER:  // a bit going from 0 to 1 on an unmasked line pends it or sends its event
      pend(value & ~swier_);
      signal(value & ~swier_);
      swier_ |= value & imr_;
      break;
    case PR:  // rc_w1: writing 1 clears the line's pending bit and its SWIER bit
      pr_ &= ~value;
      swier_ &= ~value;
      break;
    default:
      return false;
  }
  update_lines();
  return true;
}

void Exti::reset() {
  imr_ = emr_ = rtsr_ = ftsr_ = swier_ = pr_ = 0;
  update_lines();
  schedule();
}

}  // namespace vistrel::board
