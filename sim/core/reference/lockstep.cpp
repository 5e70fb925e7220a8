#include "lockstep.h"

#include <cstdio>

#include "unicorn_reference.h"

namespace vistrel::core {

namespace {

std::string hex(std::uint32_t v) {
  char text[12];
  std::snprintf(text, sizeof text, "0x%08X", v);
  return text;
}

std::string describe(const std::vector<Access>& accesses) {
  std::string text;
  for (const Access& a : accesses)
    text += std::string(a.write ? " W" : " R") + std::to_string(a.size) + "@" + hex(a.address) + "=" + hex(a.value);
  return text.empty() ? " none" : text;
}

bool same(const Registers& a, const Registers& b) {
  for (int i = 0; i < 16; ++i)
    if (a.r[i] != b.r[i]) return false;
  return a.other_sp == b.other_sp && a.xpsr() == b.xpsr() && a.primask == b.primask && a.basepri == b.basepri &&
         a.faultmask == b.faultmask && a.control == b.control;
}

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

bool always_aligned(Op op) {
  switch (op) {
    case Op::Ldm: case Op::Ldmdb: case Op::Stm: case Op::Stmdb: case Op::Ldrd: case Op::Strd:
    case Op::Ldrex: case Op::Ldrexb: case Op::Ldrexh: case Op::Strex: case Op::Strexb: case Op::Strexh:
      return true;
    default:
      return false;
  }
}

}  // namespace

const char* describe(KnownDeparture departure) {
  switch (departure) {
    case KnownDeparture::UnalignedAlwaysFaults:
      return "unaligned LDM/STM/LDRD/STRD/LDREX/STREX: the architecture faults UNALIGNED whatever CCR.UNALIGN_TRP "
             "says (ARMv7-M A3.2.1); the reference completes the access";
    case KnownDeparture::YieldInvalid:
      return "YIELD: a hint that executes as NOP on this core; the reference calls it an invalid instruction";
    case KnownDeparture::BasepriAllBits:
      return "BASEPRI: the Cortex-M3 implements bits [7:4] only; the reference keeps all 8";
    default:
      return "none";
  }
}

std::string describe(const Registers& regs) {
  std::string text;
  for (int i = 0; i < 16; ++i) text += (i == 13 ? " sp=" : i == 14 ? " lr=" : i == 15 ? " pc=" : " r" + std::to_string(i) + "=") + hex(regs.r[i]);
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
    run.difference = what + " at pc " + hex(pc) + " (" + encoding(bus, pc) + ")\n  core:     " +
                     describe(core.regs) + "\n            accesses" + describe(bus.accesses()) +
                     "\n  reference:" + describe(reference.registers()) + "\n            accesses" +
                     describe(reference.accesses());
  };
  for (; run.steps < max_steps; ++run.steps) {
    const std::uint32_t pc = core.regs.r[kPc];
    bus.accesses().clear();
    reference.accesses().clear();
    std::uint16_t first = 0, second = 0;
    if (!bus.fetch(pc, first) || (is_wide(first) && !bus.fetch(pc + 2, second))) {
      run.stop = "the PC left the code at " + hex(pc);
      return run;
    }
    const Decoded decoded = decode(first, second);
    const StepResult mine = core.step();
    if (mine.event == Event::Unpredictable) {
      run.stop = std::string("UNPREDICTABLE at ") + hex(pc) + ": " + mine.why;
      return run;
    }
    const ReferenceStep theirs = reference.step();
    if (mine.event == Event::Fault) {
      if (theirs.completed && mine.fault == Fault::Unaligned && always_aligned(decoded.op)) {
        run.departure = KnownDeparture::UnalignedAlwaysFaults;
        run.stop = describe(run.departure);
        return run;
      }
      if (theirs.completed) differ("the core faulted, the reference did not", pc);
      else run.stop = "both faulted at " + hex(pc);
      return run;
    }
    if (!theirs.completed && decoded.op == Op::Yield) {
      run.departure = KnownDeparture::YieldInvalid;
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
    // The reference runs an IT block as one step: the core catches up.
    for (int left = 4; decoded.op == Op::It && left > 0 && core.regs.in_it_block(); --left) {
      const StepResult inside = core.step();
      if (inside.event != Event::Retired) {
        differ("the core stopped inside an IT block the reference ran as one", pc);
        return run;
      }
    }
    // The reference's STREX reads the location before it writes it, to
    // compare; the core's does not read: that read is not compared.
    std::vector<Access>& theirs_accesses = reference.accesses();
    const bool store_exclusive = decoded.op == Op::Strex || decoded.op == Op::Strexb || decoded.op == Op::Strexh;
    if (store_exclusive && !theirs_accesses.empty() && !theirs_accesses.front().write)
      theirs_accesses.erase(theirs_accesses.begin());
    Registers reference_regs = reference.registers();
    if (decoded.op == Op::Msr && reference_regs.basepri != core.regs.basepri &&
        (reference_regs.basepri & 0xF0) == core.regs.basepri) {
      run.passed.push_back(KnownDeparture::BasepriAllBits);
      reference_regs.basepri = core.regs.basepri;
      reference.set_registers(reference_regs);
    }
    if (!same(core.regs, reference_regs) || bus.accesses() != theirs_accesses) {
      differ("the states differ after the instruction", pc);
      return run;
    }
  }
  run.stop = "the step limit";
  return run;
}

}  // namespace vistrel::core
