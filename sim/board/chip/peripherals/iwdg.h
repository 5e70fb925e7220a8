// The independent watchdog: a 12-bit down-counter clocked by the 40 kHz LSI
// through a prescaler of 4 to 256. Once started (KR = 0xCCCC) it cannot be
// stopped; each 0xAAAA reloads it from RLR, and should it reach 0 it resets
// the chip. PR and RLR take writes only after 0x5555 has unlocked them;
// SR's PVU and RVU show an update crossing into the LSI's domain, five LSI
// periods long.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "board/clock.h"
#include "board/interrupt_source.h"
#include "board/peripheral.h"
#include "board/register_table.h"
#include "board/time.h"

namespace vistrel::board {

class Iwdg : public Peripheral, public InterruptSource {
 public:
  static constexpr std::uint32_t KR = 0x00;
  static constexpr std::uint32_t PR = 0x04;
  static constexpr std::uint32_t RLR = 0x08;
  static constexpr std::uint32_t SR = 0x0C;

  static constexpr std::uint32_t kLsiHz = 40'000;
  static constexpr std::uint32_t PVU = 1u << 0, RVU = 1u << 1;  // SR[0], SR[1]

  // Told that the counter has reached 0: the chip is to be reset.
  using Expired = std::function<void()>;
  using IgnoredWrite = std::function<void(std::uint32_t offset, std::uint32_t value, const std::string& why)>;

  Iwdg(const std::uint64_t& cycles, const Clock& clock, Expired on_expired, IgnoredWrite on_ignored_write);

  std::string name() const override { return "IWDG"; }
  RegisterRead read(std::uint32_t offset) override;
  bool write(std::uint32_t offset, std::uint32_t value) override;
  std::uint64_t read_stable_until(std::uint32_t offset) const override;
  void reset() override;

  std::uint64_t next_event() const override;
  void raise_due(std::uint64_t now) override;

  bool running() const { return running_; }
  // When the counter reaches 0 if it is not reloaded first.
  Picoseconds expires_at() const;

 private:
  Picoseconds now() const { return clock_.time_at(cycles_); }
  std::uint32_t sr() const;
  void reload();

  const std::uint64_t& cycles_;
  const Clock& clock_;
  const Expired on_expired_;
  const IgnoredWrite on_ignored_write_;

  RegisterFile<SR / 4 + 1> registers_;  // PR and RLR; KR reads 0, SR is worked out
  bool unlocked_ = false;               // 0x5555 written, and no other key since
  bool running_ = false;
  Picoseconds reloaded_at_ = 0;     // the counter's last load from RLR
  Picoseconds period_ = 0;          // of one count, as the prescaler stood at that load
  std::uint32_t count_from_ = 0;    // RLR at that load
  Picoseconds pr_settles_at_ = 0;   // PVU until then
  Picoseconds rlr_settles_at_ = 0;  // RVU until then
};

}  // namespace vistrel::board
