// Power control: the backup domain's write protection (CR.DBP) that the RTC
// and backup registers need lifted, and the voltage detector's settings. The
// supply stays at 3.3 V, above every PVD threshold (CSR.PVDO 0); no wakeup
// or standby has happened. Stop and Standby are not modelled: the core's
// deep sleep is a fault of its own.
#pragma once

#include "board/peripheral.h"
#include "board/register_table.h"

namespace vistrel::board {

class Pwr : public Peripheral {
 public:
  static constexpr std::uint32_t CR = 0x00;
  static constexpr std::uint32_t CSR = 0x04;

  static constexpr std::uint32_t DBP = 1u << 8;   // CR[8]
  static constexpr std::uint32_t EWUP = 1u << 8;  // CSR[8]

  Pwr();

  std::string name() const override { return "PWR"; }
  RegisterRead read(std::uint32_t offset) override { return registers_.read(offset); }
  bool write(std::uint32_t offset, std::uint32_t value) override;
  void reset() override { registers_.reset(); }

  bool backup_writable() const { return registers_[CR] & DBP; }

 private:
  RegisterFile<2> registers_;
};

}  // namespace vistrel::board
