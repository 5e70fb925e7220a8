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
    if (!same(core.regs, reference.registers()) || bus.accesses() != reference.accesses()) {
      differ("the states differ after the instruction", pc);
      return run;
    }
  }
  run.stop = "the step limit";
  return run;
}

}  // namespace vistrel::core
