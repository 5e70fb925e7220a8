// Lockstep: the core and the reference engine run the same code from the
// same registers and memory, one instruction at a time; after each, all
// registers, the flags, the special registers and every data access must be
// equal. The first difference stops the run with its PC, encoding and both
// states. Where the reference is known to break the architecture's rules the
// comparator names the rule and stops there without calling it a difference.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/core.h"
#include "memory.h"

namespace vistrel::core {

// The reference's known departures from the ARMv7-M rules.
enum class KnownDeparture : std::uint8_t {
  None,
  // LDM, STM, LDRD, STRD, LDREX and STREX fault UNALIGNED whatever
  // CCR.UNALIGN_TRP says (ARMv7-M A3.2.1); the reference completes them.
  UnalignedAlwaysFaults,
  // LDREX and LDREXH unaligned fault UNALIGNED (ARMv7-M A3.2.1); the
  // reference raises its own data abort instead, no exception of this
  // profile (the board can only report "the emulator raised its exception 4").
  UnalignedExclusiveAborts,
  // The DSP extension's encodings (SXTAH, QADD, SMLABB ...: ARMv7E-M) and
  // the Advanced SIMD stores and loads, SETEND, ARMv8-M's load-acquire and
  // store-release are UNDEFINED on the Cortex-M3, and
  // coprocessor (FPU) instructions fault NOCP; the reference executes them.
  OtherExtension,
  // A fault inside an IT block is taken there, with the block's IT state
  // stacked (ARMv7-M B1.5.6); the reference runs the block as one step, or
  // stops at the fault with the IT state lost.
  FaultInsideItBlock,
  // BASEPRI implements bits [7:4] only on this core, the rest read 0
  // (Cortex-M3 TRM, 4 priority bits); the reference keeps all 8. The run goes
  // on from the core's value.
  BasepriAllBits,
  // BX, BLX, LDR PC, POP/LDM with PC write EPSR.T from bit 0 of the
  // address: clear, the next instruction faults INVSTATE (ARMv7-M A2.3.1);
  // the reference, for some of them, goes on in Thumb state.
  ThumbBitCleared,
  // Stopped inside an IT block (after its IT, or part way), the reference
  // reports no IT state, or one out of step with its PC (it has executed
  // the instruction its PC is on); the core keeps it in EPSR (ARMv7-M A7.3.3).
  ItStateLostAtStop,
  // CONTROL has 2 bits on the Cortex-M3, no FPCA; the reference's MRS
  // CONTROL can read bits 2 and 3 set. The run goes on from the core's value.
  ControlFpca,
  // MRS of PRIMASK, BASEPRI or FAULTMASK unprivileged reads them (ARMv7-M
  // B5.2.2: only the stack pointers read 0 there); the reference reads 0.
  // The run goes on from the core's value.
  MaskReadUnprivileged,
  // A write of R13, or MSR MSP or PSP, keeps bits [31:2] only, [1:0] read 0
  // (ARMv7-M B1.4.7); the reference keeps all 32. The run goes on from the
  // core's value.
  SpLowBits,
  // After a plain store to the address an LDREX marked, whether the local
  // monitor stays exclusive is IMPLEMENTATION DEFINED (ARMv7-M A3.4.1): the
  // core keeps it and the STREX succeeds; the reference fails the STREX when
  // the value there is no longer the one LDREX read.
  ExclusiveAfterStore,
  // YIELD, WFE, WFI and SEV are hints the core executes (WFI and WFE hand
  // over to the power model); the reference, stepping, reports them as
  // invalid instructions.
  HintInvalid,
};

const char* describe(KnownDeparture departure);

struct LockstepRun {
  std::uint64_t steps = 0;                          // instructions both retired alike
  std::string stop;                                 // why the run ended, when it ended cleanly
  KnownDeparture departure = KnownDeparture::None;  // the one that ended the run
  std::vector<KnownDeparture> passed;               // those the run went on past
  std::optional<std::string> difference;            // the first difference, in full
};

// Runs from `start` until `max_steps` instructions, the PC leaving the
// regions, or an event the exception model would take (a fault, SVC, BKPT,
// an UNPREDICTABLE encoding: the core stops there and so does the run).
LockstepRun run_lockstep(const std::vector<Region>& regions, const Registers& start, std::uint64_t max_steps,
                         const CoreConfig& config = {});

std::string describe(const Registers& regs);
std::string describe(const std::vector<Access>& accesses);

// The pieces of one comparison, for a lockstep of another shape.
// All registers, xPSR and CONTROL; the banked SP and the masks while privileged.
bool same_state(const Registers& a, const Registers& b);
// The reference's accesses as the core makes them: without the pieces it
// splits an unaligned access into, and without STREX's compare read.
void drop_split_pieces(std::vector<Access>& accesses);
void drop_compare_reads(std::vector<Access>& theirs, const std::vector<Access>& mine);
// The departures that leave a register of the reference other than the
// core's after `decoded`: each is noted in `passed` and the reference's
// value set to the core's. True when there was one.
bool pass_register_departures(const Decoded& decoded, const Registers& core, Registers& reference,
                              std::vector<KnownDeparture>& passed);

}  // namespace vistrel::core
