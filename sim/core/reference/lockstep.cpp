#include "lockstep.h"

#include <cstdio>

#include "core/decode_fields.h"
#include "unicorn_reference.h"

namespace vistrel::core {

namespace {

std::string hex(std::uint32_t v) {
  char text[12];
  std::snprintf(text, sizeof text, "0x%08X", v);
  return text;
}

}  // namespace

std::string describe(const std::vector<Access>& accesses) {
  std::string text;
  for (const Access& a : accesses)
    text += std::string(a.write ? " W" : " R") + std::to_string(a.size) + "@" + hex(a.address) + "=" + hex(a.value);
  return text.empty() ? " none" : text;
}

bool same_state(const Registers& a, const Registers& b) {
  for (int i = 0; i < 16; ++i)
    if (a.r[i] != b.r[i]) return false;
  if (a.xpsr() != b.xpsr() || a.control != b.control) return false;
  // Unprivileged, the reference reads the banked stack pointer and the mask
  // registers as 0, as MRS would: they are compared while privileged only
  // (none of them can change unprivileged).
  if (!a.privileged()) return true;
  return a.other_sp == b.other_sp && a.primask == b.primask && a.basepri == b.basepri && a.faultmask == b.faultmask;
}

namespace {

// The instruction's halfwords as the code holds them, for the report.
std::string encoding(RecordingBus& bus, std::uint32_t pc) {
  std::uint16_t first = 0, second = 0;
  if (!bus.fetch(pc, first)) return "(not fetchable)";
  char text[16];
  if (is_wide(first) && bus.fetch(pc + 2, second))
    std::snprintf(text, sizeof text, "%04X %04X", first, second);
  else
    std::snprintf(text, sizeof text, "%04X", first);
  return text;
}

// Whether an undefined encoding faults when its IT condition fails is left
// to the implementation; the reference's choice is not that of the core, so
// the comparison ends there.
constexpr const char* kUndefinedInItBlock = "an undefined encoding inside an IT block: not compared";

}  // namespace

// The reference reports an unaligned access, then again the aligned accesses
// it split it into: only the first is the instruction's.
void drop_split_pieces(std::vector<Access>& accesses) {
  std::vector<Access> kept;
  for (std::size_t i = 0; i < accesses.size(); ++i) {
    const Access& a = accesses[i];
    kept.push_back(a);
    if ((a.address & (a.size - 1u)) == 0) continue;
    // the pieces cover it in order, once each: an aligned access after them is the instruction's own
    const std::uint32_t to = a.address + a.size;
    for (std::uint32_t piece = a.address & ~(a.size - 1u);
         piece < to && i + 1 < accesses.size() && accesses[i + 1].write == a.write && accesses[i + 1].size == a.size &&
         accesses[i + 1].address == piece;
         piece += a.size)
      ++i;
  }
  accesses = kept;
}

// The reference's STREX reads the location before it writes it, to compare;
// the core's does not read. A read the core did not make, right before the
// same write, is that one.
void drop_compare_reads(std::vector<Access>& theirs, const std::vector<Access>& mine) {
  std::vector<Access> kept;
  std::size_t j = 0;
  for (std::size_t i = 0; i < theirs.size(); ++i) {
    const Access& a = theirs[i];
    const bool compare_read = !a.write && i + 1 < theirs.size() && theirs[i + 1].write &&
                              theirs[i + 1].address == a.address && theirs[i + 1].size == a.size && j < mine.size() &&
                              mine[j] == theirs[i + 1];
    if (compare_read) continue;
    kept.push_back(a);
    if (j < mine.size() && mine[j] == a) ++j;
  }
  theirs = kept;
}

namespace {

bool always_aligned(Op op) {
  switch (op) {
    case Op::Ldm:
    case Op::Ldmdb:
    case Op::Stm:
    case Op::Stmdb:
    case Op::Ldrd:
    case Op::Strd:
    case Op::Ldrex:
    case Op::Ldrexb:
    case Op::Ldrexh:
    case Op::Strex:
    case Op::Strexb:
    case Op::Strexh:
      return true;
    default:
      return false;
  }
}

bool exclusive_load(Op op) { return op == Op::Ldrex || op == Op::Ldrexh; }
bool exclusive_store(Op op) { return op == Op::Strex || op == Op::Strexb || op == Op::Strexh; }

// The location the last LDREX marked, and whether a plain store has written
// it since.
struct Marked {
  std::uint32_t address = 0, size = 0;
  bool stored = false;

  void note(Op op, const std::vector<Access>& accesses) {
    if ((op == Op::Ldrex || op == Op::Ldrexb || op == Op::Ldrexh) && !accesses.empty()) {
      *this = {accesses.front().address, accesses.front().size, false};
      return;
    }
    if (exclusive_store(op)) return;
    for (const Access& a : accesses)
      if (a.write && a.address < address + size && address < a.address + a.size) stored = true;
  }
};

// Whether the core's next step skips `d` for its IT condition (BKPT is
// unconditional).
bool skips(const Core& core, const Decoded& d) {
  return core.regs.in_it_block() && d.op != Op::Bkpt && !core.condition_passed(core.regs.itstate >> 4);
}

}  // namespace

const char* describe(KnownDeparture departure) {
  switch (departure) {
    case KnownDeparture::UnalignedAlwaysFaults:
      return "unaligned LDM/STM/LDRD/STRD/LDREX/STREX: the architecture faults UNALIGNED whatever CCR.UNALIGN_TRP "
             "says (ARMv7-M A3.2.1); the reference completes the access";
    case KnownDeparture::UnalignedExclusiveAborts:
      return "unaligned LDREX/LDREXH: the architecture faults UNALIGNED (ARMv7-M A3.2.1); the reference raises "
             "its own data abort, which is no exception of the M profile";
    case KnownDeparture::OtherExtension:
      return "an encoding of the DSP extension (ARMv7E-M), of Advanced SIMD, SETEND of the A and R profiles or of a "
             "coprocessor (the FPU): UNDEFINED or NOCP on the Cortex-M3 (ARMv7-M A5.3); the reference executes it";
    case KnownDeparture::FaultInsideItBlock:
      return "a fault inside an IT block: the exception is taken with the IT state of the faulting instruction "
             "stacked (ARMv7-M B1.5.6); the reference runs the block as one step and finishes it, or stops at the "
             "fault with the IT state lost";
    case KnownDeparture::ExclusiveAfterStore:
      return "STREX after a plain store to the address LDREX marked: whether the local monitor stays exclusive is "
             "IMPLEMENTATION DEFINED (ARMv7-M A3.4.1), the core keeps it; the reference fails the STREX because the "
             "value there changed";
    case KnownDeparture::HintInvalid:
      return "YIELD, WFE, WFI, SEV: hints the core executes (ARMv7-M A7.7); the reference calls them invalid "
             "instructions when it runs them one at a time";
    case KnownDeparture::ThumbBitCleared:
      return "a load or exchange to PC with bit 0 clear clears EPSR.T and the next instruction faults INVSTATE "
             "(ARMv7-M A2.3.1, BXWritePC); the reference went on in Thumb state";
    case KnownDeparture::ItStateLostAtStop:
      return "stopped inside an IT block, the reference has lost the block's IT state and flags, or reports them "
             "out of step with its PC; the core keeps them in EPSR (ARMv7-M A7.3.3) and may stop between any two "
             "instructions";
    case KnownDeparture::ControlFpca:
      return "CONTROL[2], FPCA, and CONTROL[3]: the Cortex-M3 has no FPU, CONTROL[31:2] read 0; the reference can "
             "read them as 1";
    case KnownDeparture::SpLowBits:
      return "SP[1:0]: a write of R13, or of MSP or PSP by MSR, keeps bits [31:2] (ARMv7-M B1.4.7, R[13] = "
             "value<31:2>:'00'); the reference keeps all 32";
    case KnownDeparture::MaskReadUnprivileged:
      return "MRS of PRIMASK, BASEPRI or FAULTMASK unprivileged: ARMv7-M reads them, only the stack pointers read 0 "
             "(B5.2.2); the reference reads 0";
    case KnownDeparture::BasepriAllBits:
      return "BASEPRI: the Cortex-M3 implements bits [7:4] only; the reference keeps all 8";
    default:
      return "none";
  }
}

bool pass_register_departures(const Decoded& decoded, const Registers& core, Registers& reference,
                              std::vector<KnownDeparture>& passed) {
  const std::size_t before = passed.size();
  if (reference.basepri != core.basepri && (reference.basepri & 0xF0) == core.basepri) {
    passed.push_back(KnownDeparture::BasepriAllBits);
    reference.basepri = core.basepri;
  }
  if (decoded.op == Op::Mrs && decoded.imm == 20 && reference.r[decoded.rd] != core.r[decoded.rd] &&
      (reference.r[decoded.rd] & 3) == core.r[decoded.rd]) {
    passed.push_back(KnownDeparture::ControlFpca);
    reference.r[decoded.rd] = core.r[decoded.rd];
  }
  const bool mask = decoded.imm >= 16 && decoded.imm <= 19;
  if (decoded.op == Op::Mrs && mask && !core.privileged() && reference.r[decoded.rd] == 0 && core.r[decoded.rd] != 0) {
    passed.push_back(KnownDeparture::MaskReadUnprivileged);
    reference.r[decoded.rd] = core.r[decoded.rd];
  }
  const auto low_bits_kept = [](std::uint32_t theirs, std::uint32_t mine) {
    return theirs != mine && (theirs & ~3u) == mine;
  };
  if (low_bits_kept(reference.r[kSp], core.r[kSp]) ||
      (core.privileged() && low_bits_kept(reference.other_sp, core.other_sp))) {
    passed.push_back(KnownDeparture::SpLowBits);
    reference.r[kSp] = core.r[kSp];
    reference.other_sp = core.other_sp;
  }
  return passed.size() != before;
}

std::string describe(const Registers& regs) {
  std::string text;
  for (int i = 0; i < 16; ++i)
    text += (i == 13 ? " sp=" : i == 14 ? " lr=" : i == 15 ? " pc=" : " r" + std::to_string(i) + "=") + hex(regs.r[i]);
  text += " xpsr=" + hex(regs.xpsr()) + " other_sp=" + hex(regs.other_sp) + " primask=" + std::to_string(regs.primask) +
          " basepri=" + std::to_string(regs.basepri) + " faultmask=" + std::to_string(regs.faultmask) +
          " control=" + std::to_string(regs.control);
  return text;
}

LockstepRun run_lockstep(const std::vector<Region>& regions, const Registers& start, std::uint64_t max_steps,
                         const CoreConfig& config) {
  RecordingBus bus(regions);
  Core core(bus);
  core.regs = start;
  core.config = config;
  UnicornReference reference(regions);
  reference.set_registers(start);
  LockstepRun run;
  const auto differ = [&](const std::string& what, std::uint32_t pc) {
    run.difference = what + " at pc " + hex(pc) + " (" + encoding(bus, pc) + ")\n  core:     " + describe(core.regs) +
                     "\n            accesses" + describe(bus.accesses()) +
                     "\n  reference:" + describe(reference.registers()) + "\n            accesses" +
                     describe(reference.accesses());
  };
  Marked marked;
  for (; run.steps < max_steps; ++run.steps) {
    const std::uint32_t pc = core.regs.r[kPc];
    bus.accesses().clear();
    reference.accesses().clear();
    std::uint16_t first = 0, second = 0;
    if (!bus.fetch(pc, first) || (is_wide(first) && !bus.fetch(pc + 2, second))) {
      run.stop = "the PC left the code at " + hex(pc);
      return run;
    }
    Decoded decoded = decode(first, second);
    if (core.regs.in_it_block() && (decoded.op == Op::Undefined || decoded.op == Op::Coprocessor)) {
      run.stop = kUndefinedInItBlock;
      return run;
    }
    bool skipped = skips(core, decoded);
    // the instructions of the step that executed, for the departures they may show
    Decoded executed[6];
    int count = 0;
    if (!skipped) executed[count++] = decoded;
    StepResult mine = core.step();
    if (mine.event == Event::Unpredictable) {
      run.stop = std::string("UNPREDICTABLE at ") + hex(pc) + ": " + mine.why;
      return run;
    }
    ReferenceStep theirs = reference.step();
    // The reference runs an IT block, or the rest of one, as one step, and
    // counts only the instructions that execute: after one the block skips
    // last, its step takes the next one too. The core catches up to its PC,
    // and what ended the step is compared.
    bool in_block = false;
    const std::uint32_t reference_pc = reference.registers().r[kPc];
    for (int left = 5; mine.event == Event::Retired && left > 0 && (core.regs.in_it_block() || skipped) &&
                       core.regs.r[kPc] != reference_pc;
         --left) {
      in_block = core.regs.in_it_block();
      if (!bus.fetch(core.regs.r[kPc], first) || (is_wide(first) && !bus.fetch(core.regs.r[kPc] + 2, second))) break;
      const Decoded inside = decode(first, second);
      if (in_block && (inside.op == Op::Undefined || inside.op == Op::Coprocessor)) {
        run.stop = kUndefinedInItBlock;
        return run;
      }
      skipped = skips(core, inside);
      mine = core.step();
      if (mine.event == Event::Unpredictable) {
        run.stop = std::string("UNPREDICTABLE inside an IT block: ") + mine.why;
        return run;
      }
      if (!skipped) executed[count++] = inside;
      if (mine.event != Event::Retired) {
        decoded = inside;
        break;
      }
    }
    // Inside an IT block the reference may report an invalid instruction yet
    // have retired the step as the core did: the states say it did.
    constexpr int kInvalidInstruction = 10;
    if (!theirs.completed && theirs.exception < 0 && theirs.error == kInvalidInstruction &&
        mine.event == Event::Retired && same_state(core.regs, reference.registers()))
      theirs.completed = true;
    // The reference stopped on the instruction the core has caught up to (a
    // BKPT, an SVC or a fault inside the block or after the skipped end of
    // one): the core executes it too.
    if (!theirs.completed && mine.event == Event::Retired && (core.regs.in_it_block() || skipped) &&
        core.regs.r[kPc] == reference_pc && bus.fetch(core.regs.r[kPc], first) &&
        (!is_wide(first) || bus.fetch(core.regs.r[kPc] + 2, second))) {
      decoded = decode(first, second);
      mine = core.step();
      if (mine.event == Event::Unpredictable) {
        run.stop = std::string("UNPREDICTABLE inside an IT block: ") + mine.why;
        return run;
      }
    }
    if (mine.event == Event::Fault) {
      if (in_block && theirs.completed) {
        run.departure = KnownDeparture::FaultInsideItBlock;
        run.stop = describe(run.departure);
        return run;
      }
      if (theirs.completed && mine.fault == Fault::Unaligned && always_aligned(decoded.op)) {
        run.departure = KnownDeparture::UnalignedAlwaysFaults;
        run.stop = describe(run.departure);
        return run;
      }
      const bool other_extension =
          (mine.fault == Fault::UndefinedInstruction && decoded.why == fields::kOtherExtension) ||
          mine.fault == Fault::NoCoprocessor;
      if (theirs.completed && mine.fault == Fault::InvalidState) {
        run.departure = KnownDeparture::ThumbBitCleared;
        run.stop = describe(run.departure);
        return run;
      }
      if (theirs.completed && other_extension) {
        run.departure = KnownDeparture::OtherExtension;
        run.stop = describe(run.departure);
        return run;
      }
      if (theirs.completed) {
        differ("the core faulted, the reference did not", pc);
        return run;
      }
      if (core.regs.in_it_block() && !reference.registers().in_it_block()) {
        run.departure = KnownDeparture::FaultInsideItBlock;
        run.stop = describe(run.departure);
        return run;
      }
      if (mine.fault == Fault::Unaligned && exclusive_load(decoded.op) &&
          theirs.exception == UnicornReference::kDataAbort) {
        run.departure = KnownDeparture::UnalignedExclusiveAborts;
        run.stop = describe(run.departure);
        return run;
      }
      run.stop = "both faulted at " + hex(pc);
      return run;
    }
    // A branch out of the code: the reference fails fetching its target
    // within the same step, the core at its next one.
    std::uint16_t target = 0;
    // (a branch to 0xFxxxxxxx in Thread mode: the reference takes it for an exception return)
    const bool fetch_failed = theirs.exception < 0 || theirs.exception == UnicornReference::kPrefetchAbort ||
                              theirs.exception == UnicornReference::kExceptionExit;
    if (!theirs.completed && fetch_failed && mine.event == Event::Retired && !bus.fetch(core.regs.r[kPc], target)) {
      if (!same_state(core.regs, reference.registers()))
        differ("the states differ after a branch out of the code", pc);
      else
        run.stop = "the PC left the code for " + hex(core.regs.r[kPc]);
      return run;
    }
    // An interworking branch with bit 0 clear: the next instruction faults
    // INVSTATE; the reference fails it within the same step.
    if (!theirs.completed && mine.event == Event::Retired && !core.regs.thumb) {
      if (!same_state(core.regs, reference.registers()))
        differ("the states differ after a branch to ARM state", pc);
      else
        run.stop = "a branch to ARM state: INVSTATE next";
      return run;
    }
    const bool hint =
        decoded.op == Op::Yield || decoded.op == Op::Wfe || decoded.op == Op::Wfi || decoded.op == Op::Sev;
    if (!theirs.completed && hint) {
      run.departure = KnownDeparture::HintInvalid;
      run.stop = describe(run.departure);
      return run;
    }
    if (!theirs.completed && mine.event != Event::Svc && mine.event != Event::Bkpt) {
      differ("the reference raised exception " + std::to_string(theirs.exception) + " / error " +
                 std::to_string(theirs.error) + ", the core did not",
             pc);
      return run;
    }
    if (mine.event == Event::Svc || mine.event == Event::Bkpt || mine.event == Event::ExceptionReturn) {
      const int expected = mine.event == Event::Svc ? UnicornReference::kSvc : UnicornReference::kBkpt;
      if (mine.event != Event::ExceptionReturn && theirs.exception != expected)
        differ("the core stopped for SVC/BKPT, the reference did not", pc);
      else
        run.stop = "an exception for the exception model at " + hex(pc);
      return run;
    }
    std::vector<Access>& theirs_accesses = reference.accesses();
    drop_compare_reads(theirs_accesses, bus.accesses());
    drop_split_pieces(theirs_accesses);
    Registers reference_regs = reference.registers();
    if (core.regs.in_it_block() && reference_regs.itstate != core.regs.itstate) {
      run.departure = KnownDeparture::ItStateLostAtStop;
      run.stop = describe(run.departure);
      return run;
    }
    bool passed = false;
    for (int i = 0; i < count; ++i)
      passed |= pass_register_departures(executed[i], core.regs, reference_regs, run.passed);
    if (passed) reference.set_registers(reference_regs);
    if (exclusive_store(decoded.op) && marked.stored && core.regs.r[decoded.ra] == 0 &&
        reference_regs.r[decoded.ra] == 1) {
      run.departure = KnownDeparture::ExclusiveAfterStore;
      run.stop = describe(run.departure);
      return run;
    }
    if (!same_state(core.regs, reference_regs) || bus.accesses() != theirs_accesses) {
      differ("the states differ after the instruction", pc);
      return run;
    }
    marked.note(decoded.op, bus.accesses());
  }
  run.stop = "the step limit";
  return run;
}

}  // namespace vistrel::core
