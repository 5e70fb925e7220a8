// Branches, IT, the special registers, hints and the instructions that hand
// over to the exception model.
#include "core.h"

namespace vistrel::core {

namespace {

// MRS: SYSm 0-7 are views of xPSR (bit 0 IPSR, bit 2 clear APSR; EPSR reads 0).
std::uint32_t read_special(const Registers& regs, std::uint32_t sysm) {
  if (sysm < 8) return ((sysm & 4) ? 0 : regs.apsr) | ((sysm & 1) ? regs.ipsr : 0);
  switch (sysm) {
    case 8:
      return regs.privileged() ? regs.msp() : 0;
    case 9:
      return regs.privileged() ? regs.psp() : 0;
    case 16:
      return regs.primask;
    case 17:
    case 18:
      return regs.basepri;
    case 19:
      return regs.faultmask;
    default:
      return regs.control;  // 20
  }
}

void write_special(Registers& regs, std::uint32_t sysm, std::uint32_t value) {
  if (sysm < 8) {
    if (!(sysm & 4)) regs.apsr = value & 0xF800'0000;
    return;
  }
  if (!regs.privileged()) return;
  switch (sysm) {
    case 8:
      regs.set_msp(value);
      return;
    case 9:
      regs.set_psp(value);
      return;
    case 16:
      regs.primask = value & 1;
      return;
    case 17:
      regs.set_basepri(value);
      return;
    case 18: {  // BASEPRI_MAX: raises the priority only, judged on all 8 bits written
      const std::uint32_t raised = value & 0xFF;
      if (raised != 0 && (raised < regs.basepri || regs.basepri == 0)) regs.set_basepri(raised);
      return;
    }
    case 19:  // not from NMI or HardFault, whose priority is already below 0
      if (regs.ipsr != 2 && regs.ipsr != 3) regs.faultmask = value & 1;
      return;
    default:  // CONTROL: SPSEL only in Thread mode
      regs.set_control(static_cast<std::uint8_t>((regs.ipsr == 0 ? value & 2 : regs.control & 2) | (value & 1)));
      return;
  }
}

}  // namespace

void execute_control(Core& core, const Decoded& d, Core::Context& c) {
  Registers& regs = core.regs;
  switch (d.op) {
    case Op::B:
      if (d.cond == 14 || core.condition_passed(d.cond)) core.branch(c.pc + 4 + d.imm, c);
      return;
    case Op::Bl:
      regs.r[kLr] = c.next | 1;
      return core.branch(c.pc + 4 + d.imm, c);
    case Op::Bx:
      return core.write_pc_interworking(core.read(d.rm, c), c);
    case Op::Blx: {
      const std::uint32_t target = regs.r[d.rm];
      regs.r[kLr] = c.next | 1;
      return core.write_pc_interworking(target, c);
    }
    case Op::Cbz:
    case Op::Cbnz:
      if ((regs.r[d.rn] == 0) == (d.op == Op::Cbz)) core.branch(c.pc + 4 + d.imm, c);
      return;
    case Op::Tbb:
    case Op::Tbh: {
      const std::uint32_t rn = core.read(d.rn, c), rm = regs.r[d.rm];
      const bool half = d.op == Op::Tbh;
      std::uint32_t offset = 0;
      if (!core.load(half ? rn + (rm << 1) : rn + rm, half ? 2 : 1, offset, false, c)) return;
      return core.branch(c.pc + 4 + 2 * offset, c);
    }
    case Op::It:
      regs.itstate = static_cast<std::uint8_t>(d.imm);
      return;
    case Op::Mrs:
      regs.r[d.rd] = read_special(regs, d.imm);
      return;
    case Op::Msr:
      return write_special(regs, d.imm, regs.r[d.rn]);
    case Op::Cps:  // imm: im I F, im set disables; unprivileged, ignored
      if (!regs.privileged()) return;
      if (d.imm & 2) regs.primask = d.imm & 0x10;
      if ((d.imm & 1) && regs.ipsr != 2) regs.faultmask = d.imm & 0x10;
      return;
    case Op::Nop:
    case Op::Yield:
    case Op::Barrier:
      return;
    case Op::Wfi:
      c.result.event = Event::Wfi;
      return;
    case Op::Wfe:
      c.result.event = Event::Wfe;
      return;
    case Op::Sev:
      c.result.event = Event::Sev;
      return;
    case Op::Svc:
      c.result.event = Event::Svc;
      return;
    case Op::Bkpt:
      c.result.event = Event::Bkpt;
      c.next = c.pc;
      return;
    case Op::Coprocessor:
      return core.fault(Fault::NoCoprocessor, c);
    default:  // Undefined
      return core.fault(Fault::UndefinedInstruction, c);
  }
}

}  // namespace vistrel::core
