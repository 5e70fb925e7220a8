// The core's exception model on the emulated board: what the core does
// between instructions when an exception is taken, on the return from its
// handler, on a fault, and while it sleeps.
//
// The emulator executes instructions; the board takes exceptions at the
// instruction boundaries where the hooks stop it: it stacks the frame, sets
// EXC_RETURN, IPSR and the stack pointer, and starts the emulator again at the
// handler. A handler's branch to an EXC_RETURN value reaches the board as the
// emulator's exception-exit trap, where the board unstacks or tail-chains.
#include <algorithm>
#include <cstdio>
#include <utility>

#include "board.h"

namespace vistrel::board {

namespace {

using namespace exception;

constexpr std::uint32_t kExcReturnHandler = 0xFFFF'FFF1;  // to handler mode, MSP
constexpr std::uint32_t kExcReturnThreadMsp = 0xFFFF'FFF9;
constexpr std::uint32_t kExcReturnThreadPsp = 0xFFFF'FFFD;
constexpr std::uint32_t kFrameSize = 0x20;           // R0-R3, R12, LR, return address, xPSR
constexpr std::uint32_t kStackAligned = 1u << 9;     // xPSR[9]: the frame was padded to 8 bytes
constexpr std::uint32_t kThumb = 1u << 24;           // xPSR[24]: T
constexpr std::uint32_t kSpsel = 1u << 1;            // CONTROL[1]: SPSEL
constexpr std::uint32_t kEntryCycles = 12, kExitCycles = 12, kTailChainCycles = 6;

std::string hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

struct Bit {
  std::uint32_t mask;
  const char* name;
};
constexpr Bit kCfsrNames[] = {
    {Scb::IACCVIOL, "IACCVIOL"},       {Scb::DACCVIOL, "DACCVIOL"},   {Scb::MUNSTKERR, "MUNSTKERR"},
    {Scb::MSTKERR, "MSTKERR"},         {Scb::MMARVALID, "MMARVALID"}, {Scb::IBUSERR, "IBUSERR"},
    {Scb::PRECISERR, "PRECISERR"},     {Scb::IMPRECISERR, "IMPRECISERR"}, {Scb::UNSTKERR, "UNSTKERR"},
    {Scb::STKERR, "STKERR"},           {Scb::BFARVALID, "BFARVALID"}, {Scb::UNDEFINSTR, "UNDEFINSTR"},
    {Scb::INVSTATE, "INVSTATE"},       {Scb::INVPC, "INVPC"},         {Scb::NOCP, "NOCP"},
    {Scb::UNALIGNED, "UNALIGNED"},     {Scb::DIVBYZERO, "DIVBYZERO"},
};
constexpr Bit kHfsrNames[] = {{Scb::VECTTBL, "VECTTBL"}, {Scb::FORCED, "FORCED"}, {Scb::DEBUGEVT, "DEBUGEVT"}};

template <std::size_t N>
std::string bit_names(std::uint32_t value, const Bit (&names)[N]) {
  std::string text;
  for (const Bit& bit : names)
    if (value & bit.mask) text += std::string(text.empty() ? "" : " ") + bit.name;
  return text;
}

}  // namespace

// Handler mode is privileged; thread mode is unless CONTROL[0]: nPRIV.
bool Board::privileged() const {
  if (!privileged_) privileged_ = active_exception() != 0 || !(engine_->reg(Reg::Control) & 1u);
  return *privileged_;
}

// The system control space answers unprivileged code with a bus error.
void Board::refuse_unprivileged(std::uint32_t address, bool write) { bus_error(address, write); }

// A register access the bus answers with an error: precise, at its address.
void Board::bus_error(std::uint32_t address, bool write) {
  if (request_ == Request::BusError) return;
  bus_error_ = {address, last_pc_, false, write, true};
  request_ = Request::BusError;
  engine_->stop();
}

// The emulator takes bit 0 of a PC it is given for EPSR.T; the core runs
// Thumb code only, so T stays set, as xPSR shows it to a debugger.
void Board::set_pc(std::uint32_t address) { engine_->set_reg(Reg::Pc, address | 1u); }

int Board::active_exception() const { return static_cast<int>(engine_->reg(Reg::Ipsr) & 0x1FF); }

// Thread mode with CONTROL.SPSEL set: SP is PSP; handler mode always runs on MSP.
bool Board::on_process_stack() const {
  return active_exception() == 0 && (engine_->reg(Reg::Control) & kSpsel);
}

// Handlers that tail-chain or nest for ever keep thread mode from running.
std::optional<Picoseconds> Board::handler_mode_since() const {
  if (active_exception() == 0) return std::nullopt;
  return time_at(thread_left_at_);
}

PriorityMasks Board::masks() const {
  return {(engine_->reg(Reg::Primask) & 1) != 0, (engine_->reg(Reg::Faultmask) & 1) != 0,
          static_cast<std::uint8_t>(engine_->reg(Reg::Basepri))};
}

void Board::add_interrupt_source(InterruptSource* source) {
  interrupt_sources_.push_back(source);
  schedule_interrupts();
}

// The earliest next event of any source, where the core steps out.
void Board::schedule_interrupts() {
  next_interrupt_ = kNeverChanges;
  for (const InterruptSource* source : interrupt_sources_)
    next_interrupt_ = std::min(next_interrupt_, source->next_event());
  if (reset_due_) next_interrupt_ = cycles_;  // the core stops for it at once
  stop_cycle_ = std::min({clock_.cycles_at(limit_), rcc_.next_switch(), next_interrupt_});
}

// Raises what is due by now; true when an exception now preempts.
bool Board::deliver_interrupts() {
  // every source looks: one that follows the outside may already see past the
  // change it announced, and each raises only what is due. The pin changes
  // they make, each at its own cycle, are shown in time order once all have
  // looked.
  if (cycles_ >= next_interrupt_) {
    const bool outermost = !holding_pins_;
    holding_pins_ = true;
    for (InterruptSource* source : interrupt_sources_) source->raise_due(cycles_);
    if (outermost) show_held_pins();
  }
  serve_dma();
  schedule_interrupts();
  if (reset_due_) return true;  // a watchdog resets the chip, which nothing masks
  if (!exceptions_.any_pending()) {
    masked_pending_ = false;
    return false;
  }
  const bool preempts = exceptions_.preempting(masks()).has_value();
  masked_pending_ = !preempts && exceptions_.next_pending().has_value();
  return preempts;
}

// A stop already asked for (a reset, a halt) comes first; the exception is
// taken once the run goes on.
void Board::interrupts_changed() {
  if (deliver_interrupts() && request_ == Request::None) request_ = Request::Exception;
}

// Whether anything could still pend an exception: a source with an event to
// come, or one pending already that a mask or priority holds back.
bool Board::can_be_interrupted() const { return next_interrupt_ != kNeverChanges || masked_pending_; }

// Whether a branch to itself, or a core asleep, waits for nothing: no source
// has an event to come. An exception pending behind a mask changes nothing,
// as neither can lift the mask.
bool Board::nothing_to_come() const { return next_interrupt_ == kNeverChanges; }

// A branch to itself, or a WFI, in a handler or in thread mode behind a mask,
// with a source still to raise requests: only what can preempt gets the core
// out. Of what comes with time, that is SysTick or an enabled external
// interrupt of a group priority above the execution priority, or a
// watchdog's reset; a request that cannot preempt changes nothing, so the
// core waits for ever. Thread mode without a mask keeps the idle rule. The
// fault that says so, or none.
std::optional<std::string> Board::waits_for_ever(bool asleep) const {
  PriorityMasks m = masks();
  if (asleep) m.primask = false;  // WFI wakes, and goes on, for what PRIMASK alone holds back
  const int number = active_exception();
  if (number == 0 && !m.primask && !m.faultmask && m.basepri == 0) return std::nullopt;
  if (iwdg_.next_event() != kNeverChanges || wwdg_.next_event() != kNeverChanges) return std::nullopt;
  const int level = exceptions_.execution_priority(m);
  if (systick_.next_event() != kNeverChanges && exceptions_.group_priority(kSysTick) < level) return std::nullopt;
  for (int irq = kFirstExternal; irq < kCount; ++irq)
    if (exceptions_.enabled(irq) && exceptions_.group_priority(irq) < level) return std::nullopt;
  const std::string why = std::string(asleep ? ", asleep in WFI" : "") + "; no exception still to come can preempt it";
  if (number != 0) return handler_loop() + why;
  char basepri[16];
  std::snprintf(basepri, sizeof basepri, "BASEPRI 0x%02X", m.basepri);
  const char* mask = m.faultmask ? "FAULTMASK" : m.primask ? "PRIMASK" : basepri;
  return std::string("interrupts masked by ") + mask + ", waiting for ever" + why;
}

// Stacks R0-R3, R12, LR, the return address and xPSR on the stack in use,
// 8-byte aligned when CCR.STKALIGN asks (xPSR[9] says so), and moves to MSP.
// false when the frame would not lie in RAM.
bool Board::push_frame(std::uint32_t return_address) {
  const std::uint32_t sp = engine_->reg(Reg::Sp);
  const bool pad = (scb_.ccr() & Scb::STKALIGN) && (sp & 4u);
  const std::uint32_t frame = (sp - kFrameSize) & ~(pad ? 4u : 0u);
  if (!memory::within(frame, kFrameSize, kRamBase, kRamSize)) return false;
  std::uint32_t xpsr = engine_->reg(Reg::Xpsr) | kThumb;
  if (pad) xpsr |= kStackAligned;
  const std::uint32_t words[8] = {engine_->reg(Reg::R0), engine_->reg(Reg::R1),
                                  engine_->reg(Reg::R2), engine_->reg(Reg::R3),
                                  engine_->reg(Reg::R12), engine_->reg(Reg::Lr),
                                  return_address & ~1u,          xpsr};
  engine_->write_memory(frame, words, sizeof words);
  engine_->set_reg(Reg::Sp, frame);
  if (execution_) execution_->stack_moved(frame, on_process_stack());
  stores_ += 1;  // RAM changed: no polling loop spans the entry
  lowest_sp_ = std::min(lowest_sp_, frame);
  return true;
}

void Board::take_exception(int number, std::uint32_t return_address) {
  const int from = active_exception();
  const std::uint32_t control = engine_->reg(Reg::Control);
  const bool on_psp = on_process_stack();
  if (!push_frame(return_address)) {
    const std::uint32_t sp = engine_->reg(Reg::Sp);
    fault(sp, "the stack has overflowed: SP " + hex(sp) + " leaves no room in RAM for the frame of " +
                  exception_name(number) + ", which the core cannot stack (STKERR)");
    return;
  }
  // handler mode always runs on MSP
  if (on_psp) engine_->set_reg(Reg::Control, control & ~kSpsel);
  if (from == 0) thread_left_at_ = cycles_;
  const std::uint32_t exc_return = from != 0 ? kExcReturnHandler : on_psp ? kExcReturnThreadPsp : kExcReturnThreadMsp;
  enter_handler(number, exc_return, kEntryCycles, return_address);
}

// On to the next handler without unstacking: the frame already on the stack
// is the one its return will unstack.
void Board::tail_chain(int number, std::uint32_t exc_return, std::uint32_t return_address) {
  enter_handler(number, exc_return, kTailChainCycles, return_address);
}

void Board::enter_handler(int number, std::uint32_t exc_return, std::uint32_t cycles, std::uint32_t return_address) {
  std::uint32_t vector = 0;
  const std::uint32_t entry = scb_.vtor() + 4 * static_cast<std::uint32_t>(number);
  if (!engine_->read_memory(entry, &vector, 4)) {
    fault(entry, "the vector of " + exception_name(number) + " cannot be read from the table at " + hex(scb_.vtor()) +
                     " (VECTTBL)");
    return;
  }
  exceptions_.acknowledge(number);
  taken_at_[static_cast<std::size_t>(number)] = return_address;
  privileged_.reset();
  exclusive_cleared_ = true;  // exception entry clears the local monitor
  engine_->set_reg(Reg::Lr, exc_return);
  engine_->set_reg(Reg::Xpsr, kThumb | static_cast<std::uint32_t>(number));
  engine_->set_reg(Reg::Ipsr, static_cast<std::uint32_t>(number));
  set_pc(vector);
  cycles_ += cycles;
  if (execution_)
    execution_->exception_entered(number, cycles, engine_->reg(exc_return & 4u ? Reg::Psp : Reg::Msp));
  timing_->restart(vector & ~1u);
  last_pc_ = kNoAddress;
  poll_->interrupted();
  spin_->interrupted();
  deliver_interrupts();
  if (!(vector & 1u)) raise_fault(kUsageFault, Scb::INVSTATE, vector);
}

// A handler returned through `exc_return`: the exception is no longer active;
// the next pending one that preempts what the frame returns to is
// tail-chained, or the frame is unstacked. A value that cannot return is
// still the returning exception's end: it is deactivated first, and the
// UsageFault is taken at the execution priority that leaves.
void Board::return_from_exception(std::uint32_t exc_return) {
  const int returning = active_exception();
  const std::uint32_t mode = exc_return & 0xF;
  const bool valid_value = exc_return >> 4 == 0x0FFF'FFFF && (mode == 0x1 || mode == 0x9 || mode == 0xD);
  const bool to_thread = mode != 0x1;
  const bool was_active = exceptions_.active(returning);
  const int others = exceptions_.active_count() - (was_active ? 1 : 0);
  const bool nested_ok = to_thread ? others == 0 || (scb_.ccr() & Scb::NONBASETHRDENA) : others > 0;
  exceptions_.set_active(returning, false);
  if (returning != kNmi) engine_->set_reg(Reg::Faultmask, 0);
  if (!valid_value || !was_active || !nested_ok) {
    // taken on the frame already stacked, with LR telling the value that failed
    raise_fault(kUsageFault, Scb::INVPC, taken_at_[static_cast<std::size_t>(returning)],
                0xF000'0000 + (exc_return & 0x0FFF'FFFF));
    return;
  }
  privileged_.reset();
  exclusive_cleared_ = true;  // and so does exception return
  poll_->interrupted();
  spin_->interrupted();

  // what the execution priority is once back where the frame returns to
  const bool psp = (exc_return & 4u) != 0;
  const std::uint32_t frame = engine_->reg(psp ? Reg::Psp : Reg::Msp);
  if (const auto next = exceptions_.preempting(masks())) {
    if (execution_) execution_->exception_returned(returning, 0, frame);
    tail_chain(*next, exc_return, taken_at_[static_cast<std::size_t>(returning)]);
    return;
  }
  std::uint32_t words[8] = {};
  if (!memory::within(frame, kFrameSize, kRamBase, kRamSize) || !engine_->read_memory(frame, words, sizeof words)) {
    fault(frame, "the stack lies outside RAM: the core cannot unstack the frame of " + exception_name(returning) +
                     " at " + hex(frame) + " (UNSTKERR)");
    return;
  }
  const std::uint32_t xpsr = words[7];
  const std::uint32_t return_address = words[6];
  engine_->set_reg(Reg::Ipsr, to_thread ? 0u : xpsr & 0x1FF);
  const std::uint32_t control = engine_->reg(Reg::Control);
  if (to_thread) engine_->set_reg(Reg::Control, psp ? control | kSpsel : control & ~kSpsel);
  static constexpr Reg kStacked[6] = {Reg::R0, Reg::R1, Reg::R2, Reg::R3, Reg::R12, Reg::Lr};
  for (int i = 0; i < 6; ++i) engine_->set_reg(kStacked[i], words[i]);
  const bool padded = (xpsr & kStackAligned) && (scb_.ccr() & Scb::STKALIGN);
  engine_->set_reg(Reg::Sp, frame + kFrameSize + (padded ? 4u : 0u));
  engine_->set_reg(Reg::Xpsr, (xpsr & ~kStackAligned) | kThumb);
  set_pc(return_address);
  cycles_ += kExitCycles;
  if (execution_) execution_->exception_returned(returning, kExitCycles, frame);
  timing_->restart(return_address & ~1u);
  last_pc_ = kNoAddress;
  deliver_interrupts();
  if (to_thread && (scb_.scr() & Scb::SLEEPONEXIT)) {
    asleep_at_ = return_address & ~1u;
    asleep_ = true;
    waits_for_event_ = false;
  }
}

// A synchronous fault: taken at once as its own exception where it is
// enabled and preempts, else escalated to HardFault; one that cannot be taken
// even as HardFault locks the core up. A fault on an exception return is
// taken without a frame of its own: `exc_return` is the LR its handler gets.
void Board::raise_fault(int fault, std::uint32_t cfsr, std::uint32_t return_address,
                        std::optional<std::uint32_t> exc_return) {
  const int level = exceptions_.execution_priority(masks());
  int taken = fault;
  std::uint32_t hfsr = 0;
  if (fault != kHardFault && (!exceptions_.enabled(fault) || exceptions_.group_priority(fault) >= level)) {
    taken = kHardFault;
    hfsr = Scb::FORCED;
  }
  scb_.record_fault(cfsr, fault == kHardFault && cfsr == 0 ? 0 : hfsr);
  if (taken == kHardFault && level <= -1) {
    const std::string cause = bit_names(cfsr, kCfsrNames);
    lock_up("a fault" + (cause.empty() ? "" : " (" + cause + ")") + " in the handler of " +
            exception_name(active_exception()) + ", where no fault can be taken");
    return;
  }
  if (exc_return)
    enter_handler(taken, *exc_return, kTailChainCycles, return_address);
  else
    take_exception(taken, return_address);
}

void Board::lock_up(std::string why) {
  poll_->interrupted();
  if (halted_) return;
  halted_ = true;
  faults_.push_back({now(), pc(), pc(), "the core locks up: " + std::move(why)});
  engine_->stop();
}

std::string Board::exception_name(int number) const {
  static const char* const kNames[kFirstExternal] = {
      "thread mode", "Reset", "NMI", "HardFault", "MemManage", "BusFault", "UsageFault", "exception 7",
      "exception 8", "exception 9", "exception 10", "SVCall", "DebugMonitor", "exception 13", "PendSV", "SysTick"};
  if (number < kFirstExternal) return kNames[number];
  return "IRQ " + std::to_string(number - kFirstExternal);
}

// What the fault status registers say, and where the fault happened, from the
// frame the handler's exception stacked.
std::string Board::fault_cause() const {
  std::string text;
  if (const std::string hfsr = bit_names(scb_.hfsr(), kHfsrNames); !hfsr.empty()) text += "HFSR " + hfsr;
  if (const std::string cfsr = bit_names(scb_.cfsr(), kCfsrNames); !cfsr.empty())
    text += std::string(text.empty() ? "" : ", ") + "CFSR " + cfsr;
  if (scb_.cfsr() & Scb::BFARVALID) text += ", BFAR " + hex(scb_.bfar());
  if (scb_.cfsr() & Scb::MMARVALID) text += ", MMFAR " + hex(scb_.mmfar());
  if (scb_.cfsr() & Scb::IMPRECISERR) text += "; the write to " + hex(bus_error_.address) + " at " + where(bus_error_.pc);
  return text;
}

// A handler that never returns: the exception it handles, and for a fault
// its cause and where the core was when it was taken.
std::string Board::handler_loop() const {
  const int number = active_exception();
  if (number == 0) return "the core loops in an exception handler";
  std::string text = "the core loops in the handler of " + exception_name(number);
  const bool is_fault = number >= kHardFault && number <= kUsageFault;
  if (const std::string cause = fault_cause(); is_fault && !cause.empty()) text += " (" + cause + ")";
  return text + ", taken at " + where(taken_at_[static_cast<std::size_t>(number)]);
}

// AIRCR's resets. SYSRESETREQ resets the chip: every peripheral model, the
// exception state and the core, which starts again from the vector table at
// 0. VECTRESET resets the core and its exception state alone. RAM keeps what
// it holds, and time goes on.
void Board::system_reset(Scb::ResetKind kind) {
  exceptions_.reset();
  if (kind == Scb::ResetKind::System) {
    rcc_.reset();
    const ResetCause cause = std::exchange(reset_due_, std::nullopt).value_or(ResetCause::Software);
    rcc_.note_reset(cause);
    if (resets_.size() < kResetsKept) resets_.push_back({now(), cause});
    ++reset_count_;
    flash_interface_.reset();
    systick_.reset();
    scb_.reset();
    update_alignment_trap();
    reset_peripheral_models();
  }
  for (const Reg r : {Reg::Primask, Reg::Faultmask, Reg::Basepri}) engine_->set_reg(r, 0);
  engine_->set_reg(Reg::Ipsr, 0);
  engine_->set_reg(Reg::Control, 0);
  engine_->set_reg(Reg::Lr, 0xFFFF'FFFF);
  asleep_ = false;
  event_register_ = false;
  exclusive_cleared_ = true;
  privileged_.reset();
  if (execution_) execution_->reset();
  enter_reset();
  last_pc_ = kNoAddress;
  poll_->interrupted();
  spin_->interrupted();
  schedule_interrupts();
  deliver_interrupts();
}

// CCR.UNALIGN_TRP: the engine faults an unaligned halfword or word access
// while it is set.
void Board::update_alignment_trap() { engine_->set_alignment_trap((scb_.ccr() & Scb::UNALIGN_TRP) != 0); }

// The access does not happen, nor anything else of its instruction.
void Board::unaligned(std::uint32_t) {
  if (request_ == Request::Unaligned) return;
  misaligned_pc_ = last_pc_;
  request_ = Request::Unaligned;
  engine_->stop();
}

Board::Next Board::handle(Request request) {
  switch (request) {
    case Request::Exception:
      if (reset_due_) {
        system_reset(Scb::ResetKind::System);
        return Next::Run;
      }
      if (const auto next = exceptions_.preempting(masks())) take_exception(*next, pc());
      return Next::Run;
    case Request::ExceptionReturn: {
      // a debugger's breakpoint on the EXC_RETURN value, where it steps over
      // the return, halts the core where the return lands
      const std::uint32_t exc_return = pc() | 1u;
      return_from_exception(exc_return);
      if (breakpoints_.count(exc_return) == 0 && breakpoints_.count(exc_return & ~1u) == 0) return Next::Run;
      request_ = Request::Halt;
      return Next::Stop;
    }
    case Request::Svc: {
      // the return address is the instruction after the SVC
      const std::uint32_t next = pc();
      exceptions_.set_pending(kSvCall);
      if (exceptions_.group_priority(kSvCall) < exceptions_.execution_priority(masks())) {
        take_exception(kSvCall, next);
      } else {
        exceptions_.clear_pending(kSvCall);
        raise_fault(kHardFault, 0, next);
        scb_.record_fault(0, Scb::FORCED);
      }
      return Next::Run;
    }
    case Request::Breakpoint:
      // no debugger takes the debug event: it escalates to HardFault
      scb_.record_fault(0, Scb::DEBUGEVT);
      raise_fault(kHardFault, 0, pc());
      return Next::Run;
    case Request::DivideByZero:
      raise_fault(kUsageFault, Scb::DIVBYZERO, pc());
      return Next::Run;
    case Request::Unaligned:
      raise_fault(kUsageFault, Scb::UNALIGNED, misaligned_pc_);
      return Next::Run;
    case Request::Reset:
      system_reset(reset_kind_);
      return Next::Run;
    case Request::ExclusiveFailed: {
      // the STREX stores nothing and writes 1 to its status register
      const std::uint32_t at = pc();
      const unsigned rd = exclusive_status_register(halfword_at(at), halfword_at(at + 2));
      if (rd < 13) engine_->set_reg(general_reg(rd), 1);
      last_pc_ = at;
      cycles_before_ = cycles_;
      stores_before_ = stores_;
      cycles_ += timing_->cycles(at, 4);
      if (execution_) execution_->retired(at, static_cast<std::uint32_t>(cycles_ - cycles_before_));
      set_pc(at + 4);
      return Next::Run;
    }
    case Request::FlashWritten:
      return Next::Run;  // settled as the core stopped
    case Request::Sleep:
    case Request::WaitForEvent:
      return sleep(request == Request::WaitForEvent);
    case Request::BusError: {
      const BusError e = bus_error_;
      if (e.fetch) {
        const bool never_executes = e.address >= 0xE000'0000u;  // the system region is execute-never
        raise_fault(never_executes ? kMemManage : kBusFault, never_executes ? Scb::IACCVIOL : Scb::IBUSERR, pc());
      } else {
        if (e.precise) scb_.record_bus_fault_address(e.address);
        raise_fault(kBusFault, e.precise ? Scb::PRECISERR : Scb::IMPRECISERR, e.pc);
      }
      return Next::Run;
    }
    default:
      return Next::Stop;
  }
}

// WFI and WFE: the core sleeps until an exception would preempt, were
// PRIMASK clear; WFE also wakes at an event, or goes straight on with the
// event register set. Time passes at the current clock to each event of the
// interrupt sources. A sleep nothing can end is the idle state.
Board::Next Board::sleep(bool wait_for_event) {
  if (wait_for_event && std::exchange(event_register_, false)) {
    set_pc(pc() + 2);
    return Next::Run;
  }
  PriorityMasks waking = masks();
  waking.primask = false;
  const bool pending_wakes =
      exceptions_.preempting(waking) || (wait_for_event && (scb_.scr() & Scb::SEVONPEND) && exceptions_.any_pending());
  if (nothing_to_come() && !pending_wakes) {
    request_ = Request::Idle;
    return Next::Stop;
  }
  if (const auto why = pending_wakes || wait_for_event ? std::nullopt : waits_for_ever(true)) {
    last_pc_ = pc();
    fault(last_pc_, *why);
    return Next::Stop;
  }
  if (scb_.scr() & Scb::SLEEPDEEP) {
    fault(pc(), "the core enters deep sleep (SCR.SLEEPDEEP): the Stop and Standby modes are not modelled");
    return Next::Stop;
  }
  asleep_at_ = pc();
  set_pc(pc() + 2);
  asleep_ = true;
  waits_for_event_ = wait_for_event;
  return Next::Run;
}

// Asleep: time passes to the next event until an exception wakes the core.
// PRIMASK does not keep it asleep; the core then goes on after the WFI
// without taking the exception until PRIMASK is cleared. An event (an EXTI
// line's, or with SEVONPEND any pending exception) ends a WFE, and is
// consumed by it.
Board::Next Board::doze() {
  for (;;) {
    const PriorityMasks now_masks = masks();
    PriorityMasks waking = now_masks;
    waking.primask = false;
    const bool event = waits_for_event_ && (std::exchange(event_register_, false) ||
                                            ((scb_.scr() & Scb::SEVONPEND) && exceptions_.any_pending()));
    if (event || exceptions_.preempting(waking)) {
      asleep_ = false;
      if (const auto next = exceptions_.preempting(now_masks)) take_exception(*next, pc());
      return Next::Run;
    }
    if (nothing_to_come()) {
      request_ = Request::Idle;
      return Next::Stop;
    }
    const std::uint64_t limit = clock_.cycles_at(limit_);
    if (cycles_ >= limit) {
      request_ = Request::TimeLimit;
      return Next::Stop;
    }
    const std::uint64_t before = cycles_;
    cycles_ = std::max(cycles_, std::min({next_interrupt_, limit, rcc_.next_switch()}));
    waited(asleep_at_, before);
    rcc_.catch_up();
    if (deliver_interrupts() && reset_due_) {
      asleep_ = false;
      request_ = Request::Exception;
      return Next::Run;
    }
    // what the time passed made happen, a byte sent, may have asked for a stop
    if (request_ == Request::Halt) return Next::Stop;
  }
}

}  // namespace vistrel::board
