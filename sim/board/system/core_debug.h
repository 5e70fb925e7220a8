// CoreDebug: the core's debug registers. The core itself reads the halting
// control and status register (no debugger halts it here) and sets DEMCR,
// whose TRCENA switches on the DWT and the ITM.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>

#include "board/peripheral.h"

namespace vistrel::board {

class CoreDebug : public Peripheral {
 public:
  static constexpr std::uint32_t DHCSR = 0x00;
  static constexpr std::uint32_t DCRDR = 0x08;
  static constexpr std::uint32_t DEMCR = 0x0C;

  static constexpr std::uint32_t TRCENA = 1u << 24;  // DEMCR[24]

  // `trace_changed` runs each time TRCENA has changed.
  explicit CoreDebug(std::function<void()> trace_changed) : trace_changed_(std::move(trace_changed)) {}

  std::string name() const override { return "CoreDebug"; }
  RegisterRead read(std::uint32_t offset) override;
  bool write(std::uint32_t offset, std::uint32_t value) override;
  // The debug blocks are reset at power-on alone: a system reset leaves them as they are.
  void reset() override {}

  bool trace_enabled() const { return (demcr_ & TRCENA) != 0; }

 private:
  // DHCSR[31:16]: DBGKEY, which a write that changes the register carries
  static constexpr std::uint32_t kDebugKey = 0xA05F'0000;
  // DEMCR[24]: TRCENA, [19:16]: MON_REQ, MON_STEP, MON_PEND, MON_EN,
  // [10:4]: VC_HARDERR .. VC_MMERR, [0]: VC_CORERESET
  static constexpr std::uint32_t kDemcrBits = 0x010F'07F1;

  std::function<void()> trace_changed_;
  std::uint32_t dcrdr_ = 0;
  std::uint32_t demcr_ = 0;
};

}  // namespace vistrel::board
