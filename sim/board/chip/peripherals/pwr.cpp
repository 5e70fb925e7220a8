#include "pwr.h"

namespace vistrel::board {

namespace {
constexpr Register kRegisters[] = {
    // CR[8]: DBP, CR[7:5]: PLS, CR[4]: PVDE, CR[3]: CSBF, CR[2]: CWUF, CR[1]: PDDS, CR[0]: LPDS;
    // CSBF and CWUF clear flags that never set, and read 0
    {Pwr::CR, "CR", 0, 0x1F3},
    // CSR[8]: EWUP, CSR[2]: PVDO, CSR[1]: SBF, CSR[0]: WUF; the flags stay 0
    {Pwr::CSR, "CSR", 0, Pwr::EWUP},
};
}  // namespace

Pwr::Pwr() : registers_(kRegisters) {}

bool Pwr::write(std::uint32_t offset, std::uint32_t value) {
  if (!registers_.holds(offset)) return false;
  registers_.write(offset, value);
  return true;
}

}  // namespace vistrel::board
