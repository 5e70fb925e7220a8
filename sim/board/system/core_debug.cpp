#include "core_debug.h"

namespace vistrel::board {

RegisterRead CoreDebug::read(std::uint32_t offset) {
  switch (offset) {
    case DHCSR:
      return 0;  // C_DEBUGEN 0: no debugger has enabled halting, the core runs
    case DCRDR:
      return dcrdr_;
    case DEMCR:
      return demcr_;
    default:
      return std::nullopt;
  }
}

bool CoreDebug::write(std::uint32_t offset, std::uint32_t value) {
  switch (offset) {
    case DHCSR:
      // without the key the chip ignores the write; with it the core would
      // change how a debugger halts it, which is not modelled
      return (value & 0xFFFF'0000) != kDebugKey;
    case DCRDR:
      dcrdr_ = value;
      return true;
    case DEMCR: {
      const bool changed = ((value ^ demcr_) & TRCENA) != 0;
      demcr_ = value & kDemcrBits;
      if (changed) trace_changed_();
      return true;
    }
    default:
      return false;
  }
}

}  // namespace vistrel::board
