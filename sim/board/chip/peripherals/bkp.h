// The backup registers DR1-DR10 and the backup control registers. They lie
// in the backup domain: a system reset keeps them, a backup domain reset
// clears them, and they take writes only while PWR_CR.DBP is set.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "board/peripheral.h"
#include "board/register_table.h"

namespace vistrel::board {

class Bkp : public Peripheral {
 public:
  static constexpr std::uint32_t DR1 = 0x04;
  static constexpr std::uint32_t DR10 = 0x28;
  static constexpr std::uint32_t RTCCR = 0x2C;
  static constexpr std::uint32_t CR = 0x30;
  static constexpr std::uint32_t CSR = 0x34;

  using Writable = std::function<bool()>;
  using IgnoredWrite = std::function<void(std::uint32_t offset, std::uint32_t value, const std::string& why)>;

  Bkp(Writable writable, IgnoredWrite on_ignored_write);

  std::string name() const override { return "BKP"; }
  RegisterRead read(std::uint32_t offset) override { return registers_.read(offset); }
  bool write(std::uint32_t offset, std::uint32_t value) override;
  // A system reset leaves the backup domain alone.
  void reset() override {}
  // A backup domain reset (RCC_BDCR BDRST): every register back to 0.
  void clear() { registers_.reset(); }

 private:
  const Writable writable_;
  const IgnoredWrite on_ignored_write_;
  RegisterFile<CSR / 4 + 1> registers_;
};

}  // namespace vistrel::board
