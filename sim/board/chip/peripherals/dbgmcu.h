// The MCU debug component: IDCODE names the device (DEV_ID 0x410, the
// medium-density line, revision X) and CR holds the debug configuration,
// which the board keeps but does not act on.
#pragma once

#include "board/peripheral.h"
#include "board/register_table.h"

namespace vistrel::board {

class Dbgmcu : public Peripheral {
 public:
  static constexpr std::uint32_t IDCODE = 0x00;
  static constexpr std::uint32_t CR = 0x04;

  static constexpr std::uint32_t kIdcode = 0x2003'6410;  // REV_ID[31:16] 0x2003, DEV_ID[11:0] 0x410

  Dbgmcu();

  std::string name() const override { return "DBGMCU"; }
  RegisterRead read(std::uint32_t offset) override { return registers_.read(offset); }
  bool write(std::uint32_t offset, std::uint32_t value) override;
  // CR is reset by power-on only: the debugger's settings survive a system reset.
  void reset() override {}

 private:
  RegisterFile<2> registers_;
};

}  // namespace vistrel::board
