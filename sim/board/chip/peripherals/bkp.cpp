#include "bkp.h"

namespace vistrel::board {

namespace {
constexpr Register kRegisters[] = {
    {Bkp::DR1, "DR1", 0, 0xFFFF},  // DRx[15:0]: D, the backup data
    {Bkp::DR1 + 0x04, "DR2", 0, 0xFFFF},
    {Bkp::DR1 + 0x08, "DR3", 0, 0xFFFF},
    {Bkp::DR1 + 0x0C, "DR4", 0, 0xFFFF},
    {Bkp::DR1 + 0x10, "DR5", 0, 0xFFFF},
    {Bkp::DR1 + 0x14, "DR6", 0, 0xFFFF},
    {Bkp::DR1 + 0x18, "DR7", 0, 0xFFFF},
    {Bkp::DR1 + 0x1C, "DR8", 0, 0xFFFF},
    {Bkp::DR1 + 0x20, "DR9", 0, 0xFFFF},
    {Bkp::DR10, "DR10", 0, 0xFFFF},
    // RTCCR[9]: ASOS, RTCCR[8]: ASOE, RTCCR[7]: CCO, RTCCR[6:0]: CAL
    {Bkp::RTCCR, "RTCCR", 0, 0x03FF},
    {Bkp::CR, "CR", 0, 0x0003},  // CR[1]: TPAL, CR[0]: TPE
    // CSR[9]: TIF, CSR[8]: TEF, CSR[2]: TPIE, CSR[1]: CTI, CSR[0]: CTE; CTI and CTE clear flags that never set
    {Bkp::CSR, "CSR", 0, 0x0004},
};
}  // namespace

Bkp::Bkp(Writable writable, IgnoredWrite on_ignored_write)
    : writable_(std::move(writable)), on_ignored_write_(std::move(on_ignored_write)), registers_(kRegisters) {}

bool Bkp::write(std::uint32_t offset, std::uint32_t value) {
  if (!registers_.holds(offset)) return false;
  if (!writable_()) {
    on_ignored_write_(offset, value, "the backup domain is write-protected: PWR_CR DBP is clear");
    return true;
  }
  registers_.write(offset, value);
  return true;
}

}  // namespace vistrel::board
