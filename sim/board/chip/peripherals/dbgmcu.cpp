#include "dbgmcu.h"

namespace vistrel::board {

namespace {
constexpr Register kRegisters[] = {
    // IDCODE[31:16]: REV_ID, IDCODE[11:0]: DEV_ID; read-only
    {Dbgmcu::IDCODE, "IDCODE", Dbgmcu::kIdcode},
    // CR[21:8]: DBG_xxx_STOP of the watchdogs, timers, I2C and CAN, CR[7:5]: TRACE_MODE and TRACE_IOEN,
    // CR[2]: DBG_STANDBY, CR[1]: DBG_STOP, CR[0]: DBG_SLEEP
    {Dbgmcu::CR, "CR", 0, 0x003F'FFE7},
};
}  // namespace

Dbgmcu::Dbgmcu() : registers_(kRegisters) {}

bool Dbgmcu::write(std::uint32_t offset, std::uint32_t value) {
  if (!registers_.holds(offset)) return false;
  registers_.write(offset, value);  // IDCODE is read-only
  return true;
}

}  // namespace vistrel::board
