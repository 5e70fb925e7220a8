#include "board.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "self_branch.h"

namespace vistrel::board {

namespace {

constexpr std::uint32_t kRccBase = 0x4002'1000;
constexpr std::uint32_t kFlashInterfaceBase = 0x4002'2000;
constexpr std::uint32_t kAfioBase = 0x4001'0000;
constexpr std::uint32_t kExtiBase = 0x4001'0400;
constexpr std::uint32_t kIwdgBase = 0x4000'3000;
constexpr std::uint32_t kWwdgBase = 0x4000'2C00;
constexpr std::uint32_t kPwrBase = 0x4000'7000;
constexpr std::uint32_t kBkpBase = 0x4000'6C00;
constexpr std::uint32_t kCrcBase = 0x4002'3000;
constexpr std::uint32_t kRtcBase = 0x4000'2800;
constexpr int kRtcIrq = 3;
constexpr std::uint32_t kRtcAlarmLine = 1u << 17;

const char* enable_register(Bus bus) {
  switch (bus) {
    case Bus::Ahb:
      return "AHBENR";
    case Bus::Apb1:
      return "APB1ENR";
    default:
      return "APB2ENR";
  }
}
constexpr std::uint32_t kCoreDebugBase = 0xE000'EDF0;
constexpr std::uint32_t kItmBase = 0xE000'0000;

// Thumb hints the board acts on
constexpr std::uint16_t kWfi = 0xBF30, kWfe = 0xBF20, kSev = 0xBF40;
constexpr std::uint32_t kVectorCount = 59;

// Never an instruction address: no breakpoint is stepped over.
constexpr std::uint32_t kNoStopAddress = 0xFFFF'FFFF;

std::string hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

// The same pseudo-random contents on every run (xorshift32), so a firmware
// that reads RAM it never wrote misbehaves the same way each time.
void fill_power_on_pattern(std::vector<std::uint8_t>& ram) {
  std::uint32_t state = 0x2545'F491;
  for (std::uint8_t& byte : ram) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    byte = static_cast<std::uint8_t>(state >> 24);
  }
}

}  // namespace

Board::Board(const ElfImage& image, BoardOptions options)
    : image_(image),
      options_(options),
      flash_(kFlashSize, 0xFF),
      ram_(kRamSize, 0),
      clock_(Rcc::kHsiHz),
      rcc_(
          Crystal{options.hse_hz, options.hse_starts, options.hse_startup}, cycles_, clock_,
          [this](std::uint64_t at_cycle) { clock_tree_changed(at_cycle); },
          [this](std::uint32_t offset, std::uint32_t value, const std::string& why) {
            ignored_write(kRccBase + offset, value, why);
          }),
      flash_interface_(FlashWiring{
          cycles_, clock_, flash_, [this](bool level) { exceptions_.set_line(FlashInterface::kIrq, level); },
          [this](std::uint32_t offset, std::uint32_t size) {
            flash_changed_from_ = std::min(flash_changed_from_, offset);
            flash_changed_to_ = std::max(flash_changed_to_, offset + size);
            if (request_ == Request::None) request_ = Request::FlashWritten;
          },
          [this](std::uint32_t offset) { bus_error(kFlashInterfaceBase + offset, true); },
          [this](std::uint32_t offset, const std::string& why) { fault(kFlashInterfaceBase + offset, why); },
          [this](std::uint32_t offset, std::uint32_t value, const std::string& why) {
            ignored_write(kFlashInterfaceBase + offset, value, why);
          }}),
      systick_(cycles_, exceptions_),
      nvic_(exceptions_),
      scb_(
          exceptions_, [this] { return active_exception(); },
          [this](Scb::ResetKind kind) {
            reset_kind_ = kind;
            request_ = Request::Reset;
          },
          [this](std::uint32_t offset, std::uint32_t value, const std::string& why) {
            ignored_write(kScbBase + offset, value, why);
          }),
      afio_([this](std::uint32_t offset, std::uint32_t value,
                   const std::string& why) { ignored_write(kAfioBase + offset, value, why); },
            [this] { pins_moved(); }),
      exti_(exceptions_,
            {[this](int line) { return exti_input(line); }, [this](int line) { return exti_input_stable_until(line); }},
            [this] { event_register_ = true; }),
      iwdg_(
          cycles_, clock_, [this] { watchdog_expired(ResetCause::IndependentWatchdog); },
          [this](std::uint32_t offset, std::uint32_t value, const std::string& why) {
            ignored_write(kIwdgBase + offset, value, why);
          }),
      wwdg_(
          cycles_, clock_, [this] { return rcc_.pclk1_hz(); }, exceptions_,
          [this] { watchdog_expired(ResetCause::WindowWatchdog); }),
      bkp_([this] { return pwr_.backup_writable(); },
           [this](std::uint32_t offset, std::uint32_t value, const std::string& why) {
             ignored_write(kBkpBase + offset, value, why);
           }),
      rtc_({cycles_, clock_, exceptions_, kRtcIrq, [this] { return rcc_.rtc_clock_hz(); },
            [this] { return pwr_.backup_writable(); }, [this] { exti_.rise(kRtcAlarmLine); },
            [this](std::uint32_t offset, std::uint32_t value, const std::string& why) {
              ignored_write(kRtcBase + offset, value, why);
            }}),
      core_debug_([this] { dwt_.trace_changed(); }),
      dwt_(cycles_, core_debug_, options.cycle_counter),
      itm_(cycles_, core_debug_, tpiu_) {
  for (const Segment& segment : image.segments()) {
    if (segment.address < kFlashBase || segment.address - kFlashBase + segment.bytes.size() > kFlashSize)
      throw ImageError(image.path() + ": segment at " + hex(segment.address) + " lies outside the 64 KiB of flash");
    std::memcpy(&flash_[segment.address - kFlashBase], segment.bytes.data(), segment.bytes.size());
    image_end_ = std::max(image_end_, static_cast<std::uint32_t>(segment.address - kFlashBase + segment.bytes.size()));
  }
  if (options.ram == RamAtPowerOn::Pattern) fill_power_on_pattern(ram_);
  if (const auto bottom = image.symbol("_sstack")) stack_bottom_ = bottom->address;

  add_models();
  blocks_.push_back({kRccBase, 0x400, &rcc_});
  blocks_.push_back({kFlashInterfaceBase, 0x400, &flash_interface_});
  blocks_.push_back({kSysTickBase, 0x10, &systick_});
  blocks_.push_back({kNvicBase, 0x400, &nvic_});
  blocks_.push_back({kNvicBase + Nvic::STIR, 4, &nvic_, Nvic::STIR});
  blocks_.push_back({kScbBase, 0x90, &scb_});
  blocks_.push_back({kCoreDebugBase, 0x10, &core_debug_});
  blocks_.push_back({kItmBase, 0x1000, &itm_});
  blocks_.push_back({kDwtBase, 0x1000, &dwt_});
  blocks_.push_back({kTpiuBase, 0x1000, &tpiu_});

  engine_ = make_engine(options.engine, *this);
  stops_inside_it_blocks_ = engine_->stops_inside_it_blocks();
  store_at_ = thumb_stores(flash_);
  it_interiors_ = it_block_interiors(flash_, image.code());
  map_memory();
  find_watched_instructions(0, image_end_);
  engine_->set_instruction_hook(on_instruction<false>);
  timing_ = std::make_unique<CoreTiming>(options.cycle_model, flash_, ram_, flash_interface_, *engine_);
  code_blocks_ = std::make_unique<CodeBlocks>(*timing_, flash_, store_at_, it_interiors_);
  poll_ = std::make_unique<PollLoop>(*engine_, ram_, flash_);
  spin_ = std::make_unique<PollLoop>(*engine_, ram_, flash_, PollLoop::Retry::BackingOff);
  add_interrupt_source(&systick_);
  for (InterruptSource* source : chip_->interrupt_sources()) add_interrupt_source(source);
  add_interrupt_source(&exti_);
  add_interrupt_source(&iwdg_);
  add_interrupt_source(&wwdg_);
  add_interrupt_source(&rtc_);
  add_interrupt_source(&flash_interface_);

  enter_reset();
}

// The peripherals of the chip, each at its address and behind its clock gate.
void Board::add_models() {
  static constexpr const char* kPortEnables[] = {"IOPAEN", "IOPBEN", "IOPCEN", "IOPDEN"};
  for (std::size_t i = 0; i < ports_.size(); ++i) {
    const char letter = static_cast<char>('A' + i);
    ports_[i] = std::make_unique<GpioPort>(letter, *this);
    add_peripheral(gpio_register(letter, 0), 0x400, *ports_[i], ClockGate{Bus::Apb2, 1u << (2 + i), kPortEnables[i]});
  }
  add_peripheral(kAfioBase, 0x400, afio_, ClockGate{Bus::Apb2, 1u << 0, "AFIOEN"});
  chip_ = std::make_unique<ChipPeripherals>(ChipWiring{
      cycles_, exceptions_, rcc_, *this,
      [this](int usart, bool level, std::uint64_t cycle) { tx_changed(usart, level, cycle); },
      [this](char port, int pin) { return analog_volts(port, pin); }, [this](int timer) { return timer_pins(timer); },
      [this](std::uint32_t address, const std::string& why) { fault(address, why); },
      [this](int i2c, bool scl, bool sda, std::uint64_t cycle) { i2c_changed(i2c, scl, sda, cycle); },
      [this](int spi, bool sck, bool mosi, bool nss, std::uint64_t cycle) {
        spi_changed(spi, sck, mosi, nss, cycle);
      },
      [this](std::uint32_t address, std::uint32_t value, const std::string& why) {
        ignored_write(address, value, why);
      }});
  for (const ChipPeripherals::Mapped& m : chip_->mapped()) add_peripheral(m.base, m.size, *m.model, m.gate);
  add_peripheral(kExtiBase, 0x400, exti_);
  add_peripheral(kIwdgBase, 0x400, iwdg_);
  add_peripheral(kWwdgBase, 0x400, wwdg_, ClockGate{Bus::Apb1, 1u << 11, "WWDGEN"});
  add_peripheral(kPwrBase, 0x400, pwr_, ClockGate{Bus::Apb1, 1u << 28, "PWREN"});
  add_peripheral(kBkpBase, 0x400, bkp_, ClockGate{Bus::Apb1, 1u << 27, "BKPEN"});
  add_peripheral(kDbgmcuBase, 0x8, dbgmcu_);
  add_peripheral(DeviceSignature::kBase, 0x14, signature_);
  add_peripheral(kCrcBase, 0x400, crc_, ClockGate{Bus::Ahb, 1u << 6, "CRCEN"});
  add_peripheral(kRtcBase, 0x400, rtc_);
  rcc_.set_rtc_clock_change([this] { rtc_.clock_changed(); });
  rcc_.set_backup_reset([this] {
    bkp_.clear();
    rtc_.clear_domain();
  });
  add_peripheral(OptionBytes::kBase, OptionBytes::kSize, option_bytes_);
  rcc_.set_peripheral_reset([this](Bus bus, std::uint32_t bits) { reset_gated(bus, bits); });
  rcc_.set_backup_access([this] { return pwr_.backup_writable(); });
  pins_moved();
}

// AFIO has moved what sits on the pins: the debug port's, EXTI's inputs,
// each USART's TX and the timers' outputs.
void Board::pins_moved() {
  for (auto& port : ports_) port->set_debug_pins(afio_.debug_pins(port->letter()), Afio::debug_pulls(port->letter()));
  exti_.resample();
  for (int usart = 1; usart <= 3; ++usart) tx_changed(usart, tx_levels_[static_cast<std::size_t>(usart - 1)], cycles_);
  for (int i2c = 1; i2c <= 2; ++i2c) {
    const auto& lines = i2c_levels_[static_cast<std::size_t>(i2c - 1)];
    if (chip_->i2c(i2c).enabled()) i2c_changed(i2c, lines[0], lines[1], cycles_);
  }
  for (int spi = 1; spi <= 2; ++spi) {
    const auto& lines = spi_levels_[static_cast<std::size_t>(spi - 1)];
    if (chip_->spi(spi).driving()) spi_changed(spi, lines[0], lines[1], lines[2], cycles_);
  }
  for (int timer = 1; timer <= 4; ++timer)
    for (int channel = 1; channel <= 4; ++channel)
      if (chip_->timer(timer).drives(channel))
        timer_output(timer, channel, chip_->timer(timer).output_level(channel), cycles_);
}

// Lines 0-15 of EXTI take the pin of their number on the port AFIO selects;
// a port the 48-pin package lacks reads low.
bool Board::exti_input(int line) {
  const auto port = static_cast<std::size_t>(afio_.exti_port(line));
  return port < ports_.size() && ports_[port]->input_level(line);
}

std::uint64_t Board::exti_input_stable_until(int line) const {
  const auto port = static_cast<std::size_t>(afio_.exti_port(line));
  return port < ports_.size() ? ports_[port]->input_stable_until(line) : kNeverChanges;
}

// The watchdog resets the chip at the core's next stop, as the chip's reset
// line does between two instructions.
void Board::watchdog_expired(ResetCause cause) {
  reset_due_ = cause;
  reset_kind_ = Scb::ResetKind::System;
}

void Board::add_peripheral(std::uint32_t base, std::uint32_t size, Peripheral& model, std::optional<ClockGate> gate) {
  blocks_.push_back({base, size, &model, 0, gate});
  reset_with_chip_.push_back(&model);
}

// A write of 1 to a bit of a reset register.
void Board::reset_gated(Bus bus, std::uint32_t bits) {
  for (const Block& block : blocks_)
    if (block.gate && block.gate->bus == bus && (block.gate->bit & bits)) block.model->reset();
}

void Board::reset_peripheral_models() {
  for (Peripheral* model : reset_with_chip_) model->reset();
}

void Board::remove_pin_listener(PinListener* listener) {
  listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

void Board::enter_reset() {
  const std::uint32_t sp = read_word(kFlashBase);
  const std::uint32_t entry = read_word(kFlashBase + 4);
  engine_->set_reg(Reg::Sp, sp);
  engine_->set_reg(Reg::Pc, entry);
  lowest_sp_ = sp;
  timing_->restart(entry & ~1u);
}

Board::~Board() = default;

// Flash is also seen at 0. The peripherals, the system control space, the
// debug blocks and the system memory are windows onto the models' registers.
void Board::map_memory() {
  engine_->map_memory(kFlashBase, kFlashSize, flash_.data(), false);
  engine_->map_memory(0, kFlashSize, flash_.data(), false);
  engine_->map_memory(kRamBase, kRamSize, ram_.data(), true);
  static constexpr std::pair<std::uint32_t, std::uint32_t> kWindows[] = {
      {kPeripheralBase, kPeripheralSize}, {kSystemControlBase, kSystemControlSize}, {kDbgmcuBase, 0x1000},
      {kSystemMemoryBase, 0x1000},        {kDebugBlocksBase, kDebugBlocksSize},     {kTpiuBase, 0x1000}};
  windows_.reserve(std::size(kWindows) + 2);
  for (const auto& [base, size] : kWindows) {
    windows_.emplace_back(this, base, false);
    engine_->map_device(base, size, windows_.back());
  }
  windows_.emplace_back(this, bit_band::kSramRegion, true);
  engine_->map_device(bit_band::kSramAlias, bit_band::kAliasSize, windows_.back());
  windows_.emplace_back(this, bit_band::kPeripheralRegion, true);
  engine_->map_device(bit_band::kPeripheralAlias, bit_band::kAliasSize, windows_.back());
}

// The instructions the board looks at before they execute: WFI and WFE,
// which put the core to sleep, and SEV, which sets the event register; UDIV
// and SDIV, which trap a zero divisor when CCR.DIV_0_TRP is set; MSR CONTROL,
// which may change the privilege the system control space checks; LDREX and
// STREX, for the local monitor that exceptions clear. The instruction hook
// looks them up: the engine passes every instruction by every hook of its own.
Board::Watched Board::watched_kind(std::uint16_t first, std::uint16_t second) {
  const bool divide = ((first & 0xFFF0) == 0xFBB0 || (first & 0xFFF0) == 0xFB90) && (second & 0xF0F0) == 0xF0F0;
  const bool control = (first & 0xFFF0) == 0xF380 && (second & 0xFF00) == 0x8800 && (second & 0xFF) == 0x14;
  const Exclusive exclusive = exclusive_access(first, second);
  return first == kWfi                   ? Watched::Wfi
         : first == kWfe                 ? Watched::Wfe
         : first == kSev                 ? Watched::Sev
         : divide                        ? Watched::Divide
         : control                       ? Watched::ControlWrite
         : exclusive == Exclusive::Load  ? Watched::LoadExclusive
         : exclusive == Exclusive::Store ? Watched::StoreExclusive
                                         : Watched::None;
}

// In flash each place is judged once, from the image (erased flash holds
// none of them); a place that turns out to be data is never executed, and one
// a debugger has overwritten is judged anew.
void Board::find_watched_instructions(std::uint32_t from, std::uint32_t to) {
  if (watched_at_.empty()) watched_at_.assign(kFlashSize / 2, Watched::None);
  for (std::uint32_t offset = from & ~1u; offset + 1 < to && offset + 1 < kFlashSize; offset += 2) {
    const std::uint16_t second = offset + 3 < kFlashSize ? flash_halfword(kFlashBase + offset + 2) : 0;
    watched_at_[offset / 2] = watched_kind(flash_halfword(kFlashBase + offset), second);
  }
}

// Code in RAM may change under the core: it is judged as it executes.
Board::Watched Board::watched_in(std::uint32_t pc) const {
  const std::uint32_t offset = pc - kFlashBase;
  if (offset < kFlashSize) return watched_at_[offset / 2];
  return watched_kind(halfword_at(pc), halfword_at(pc + 2));  // 0, no instruction watched, outside RAM
}

// Before a watched instruction is counted: whether the core stops before it,
// asleep or on a trap. A request already made stops it in the instruction
// hook itself.
bool Board::stopped_before_watched(std::uint32_t pc, Watched watched) {
  if (request_ != Request::None) return false;
  switch (watched) {
    case Watched::Wfi:
      request_ = Request::Sleep;
      break;
    case Watched::Wfe:
      request_ = Request::WaitForEvent;
      break;
    case Watched::Sev:
      event_register_ = true;
      return false;
    case Watched::ControlWrite:
      privileged_.reset();
      return false;
    case Watched::LoadExclusive:
      exclusive_cleared_ = false;  // the engine's monitor takes over
      return false;
    case Watched::StoreExclusive:
      // inside an IT block the store may not execute at all: the engine's say
      if (!exclusive_cleared_ || it_interior(pc)) return false;
      request_ = Request::ExclusiveFailed;
      break;
    case Watched::Divide: {
      if (!(scb_.ccr() & Scb::DIV_0_TRP)) return false;
      const unsigned rm = halfword_at(pc + 2) & 0xF;
      std::uint32_t divisor = 1;
      if (rm < 13) divisor = engine_->reg(general_reg(rm));
      if (divisor != 0) return false;
      request_ = Request::DivideByZero;  // the division does not execute
      break;
    }
    case Watched::None:
      return false;
  }
  engine_->stop();
  return true;
}

// Whether the instruction at `pc` follows an IT instruction within its block.
bool Board::it_interior(std::uint32_t pc) const {
  const std::uint32_t halfword = (pc - kFlashBase) / 2;
  return halfword < it_interiors_.size() && it_interiors_[halfword];
}

// Whether the core cannot stop before the instruction at `pc`: it lies
// inside an IT block, and the engine runs a block as one.
bool Board::in_it_block(std::uint32_t pc) const { return !stops_inside_it_blocks_ && it_interior(pc); }

std::uint16_t Board::flash_halfword(std::uint32_t address) const {
  const std::uint32_t offset = address - kFlashBase;
  return static_cast<std::uint16_t>(flash_[offset] | flash_[offset + 1] << 8);
}

// The first halfword of the instruction at `address`, in flash or RAM.
std::uint16_t Board::halfword_at(std::uint32_t address) const {
  if (address - kFlashBase < kFlashSize - 1) return flash_halfword(address);
  if (address - kRamBase < kRamSize - 1) {
    const std::uint32_t offset = address - kRamBase;
    return static_cast<std::uint16_t>(ram_[offset] | ram_[offset + 1] << 8);
  }
  return 0;
}

// CPS and MSR change PRIMASK, FAULTMASK or BASEPRI: what waits for them is
// looked at again after each.
bool Board::may_have_unmasked(std::uint32_t pc) const {
  const std::uint16_t first = halfword_at(pc);
  return (first & 0xFFE8) == 0xB660 || (first & 0xFFE0) == 0xF380;
}

// Counts the cycles of each instruction and stops the core before the
// instruction when time is up, or when it would stay where it is for ever:
// a branch to itself at the same address twice in a row. The core executes an
// IT block as one: it stops after it. The stack pointer is looked at after
// each instruction that may have moved it. The next instruction of a
// straight line comes counted already, and takes the short way.
template <bool kObserved>
void Board::on_instruction(EngineClient& client, std::uint32_t pc, std::uint32_t size) {
  auto& board = static_cast<Board&>(client);
  if (pc == board.next_step_pc_ && board.take_step<kObserved>()) return;
  const Watched watched = board.watched_in(pc);
  if (watched != Watched::None && board.stopped_before_watched(pc, watched)) return;
  const bool counted = board.count_instruction<kObserved>(pc, size);
  if (!board.breakpoints_.empty() && board.check_breakpoint(pc)) return;
  if constexpr (kObserved)
    if (counted) board.execution_->retired(pc, static_cast<std::uint32_t>(board.cycles_ - board.cycles_before_));
}

// The instruction hook is the one of its kind: a board without an observer
// passes no test for one at each instruction.
void Board::set_execution_observer(ExecutionObserver* observer) {
  execution_ = observer;
  engine_->set_instruction_hook(observer ? on_instruction<true> : on_instruction<false>);
}

// True when the instruction was counted on its own, rather than as the first
// of a straight line or not at all. Out of line: the hook's short way, a step
// of a straight line, stays short.
template <bool kObserved>
[[gnu::noinline]] bool Board::count_instruction(std::uint32_t pc, std::uint32_t size) {
  leave_line();
  if (timing_->moved_sp()) note_stack_pointer();
  // at a WFI, after an access a watchpoint saw, or after stop()
  if (request_ != Request::None && !in_it_block(pc)) {
    engine_->stop();
    return false;
  }
  if (masked_pending_ && may_have_unmasked(last_pc_) && !in_it_block(pc) && deliver_interrupts()) {
    request_ = Request::Exception;
    engine_->stop();
    return false;
  }
  const bool interruptible = can_be_interrupted();
  if (pc == last_pc_ && stopped_at_branch_to_itself(pc)) return false;
  // a loop that only waits for an interrupt's handler: skipped to the next event
  if (pc <= last_pc_ && interruptible && !options_.exact) {
    const std::uint64_t skip = spin_->after_branch(pc, cycles_, stores_, stop_cycle_);
    skipped(*spin_, skip);
  }
  if (cycles_ >= stop_cycle_ && !in_it_block(pc)) {
    request_ = time_check();
    // what came due may have called stop(): a byte sent that a check saw
    if (request_ == Request::None && halt_asked_) request_ = Request::Halt;
    if (request_ != Request::None) {
      engine_->stop();
      return false;
    }
  }
  if (enter_line(pc)) {
    count_step<kObserved>();
    return false;
  }
  last_pc_ = pc;
  cycles_before_ = cycles_;
  stores_before_ = stores_;
  cycles_ += timing_->cycles(pc, size);
  const std::uint32_t halfword = (pc - kFlashBase) / 2;
  stores_ += halfword < store_at_.size() ? store_at_[halfword] : 1;
  return true;
}

// At the same address twice in a row: whether the core stops at a branch to
// itself, idle where nothing is to come, on a fault where only what cannot
// preempt could get it out. Out of line: the hook's way past it stays short.
[[gnu::noinline]] bool Board::stopped_at_branch_to_itself(std::uint32_t pc) {
  if (!branches_to_itself(halfword_at(pc), halfword_at(pc + 2))) return false;
  if (nothing_to_come()) {
    request_ = Request::Idle;
    engine_->stop();
    return true;
  }
  if (const auto why = waits_for_ever(false)) {
    fault(pc, *why);
    return true;
  }
  return false;
}

// Cycles a polling loop's fast-forward passes over, the loop's iterations as
// executing them would have spent them.
void Board::skipped(const PollLoop& loop, std::uint64_t skip) {
  cycles_ += skip;
  skipped_cycles_ += skip;
  if (skip != 0 && execution_) execution_->repeated(loop.period(), skip / loop.period());
}

// The core has waited at `pc` since `from_cycle`, executing nothing.
void Board::waited(std::uint32_t pc, std::uint64_t from_cycle) {
  if (execution_ && cycles_ > from_cycle) execution_->waited(pc, cycles_ - from_cycle);
}

// Within a straight line only a request or the time can stop the core before
// an instruction: it follows the last one in order, outside IT blocks, after
// none of CPS and MSR. Otherwise the instruction is counted as it was worked
// out for the line.
template <bool kObserved>
bool Board::take_step() {
  if (request_ != Request::None || cycles_ >= stop_cycle_) return false;
  if (next_step_->after_sp_write) note_stack_pointer();
  count_step<kObserved>();
  return true;
}

template <bool kObserved>
void Board::count_step() {
  const BlockStep& step = *next_step_++;
  last_pc_ = step.pc;
  cycles_before_ = cycles_;
  stores_before_ = stores_;
  cycles_ += step.cycles;
  stores_ += step.store ? 1 : 0;
  if constexpr (kObserved) execution_->retired(step.pc, step.cycles);
  if (next_step_ != line_->steps.data() + line_->steps.size()) {
    next_step_pc_ = next_step_->pc;
    return;
  }
  timing_->set_pipeline(step.after);
  line_ = nullptr;
  next_step_pc_ = kNoAddress;
}

// A debugger's watchpoints look at each instruction on its own: no line is
// counted ahead while there are any.
bool Board::enter_line(std::uint32_t pc) {
  if (!watchpoints_.empty()) return false;
  line_ = code_blocks_->from(pc);
  if (line_ && !breakpoints_.empty() && breakpoint_within(*line_)) line_ = nullptr;
  if (line_) next_step_ = line_->steps.data();
  return line_ != nullptr;
}

// The core stops, or leaves the line early: the pipeline is where the
// instructions of the line executed so far leave it. Entering a line counts
// its first instruction at once.
void Board::leave_line() {
  if (!line_) return;
  timing_->set_pipeline((next_step_ - 1)->after);
  line_ = nullptr;
  next_step_pc_ = kNoAddress;
}

// The main stack's: tasks on the process stack have stacks of their own.
void Board::note_stack_pointer() {
  std::uint32_t sp = engine_->reg(Reg::Msp);
  lowest_sp_ = std::min(lowest_sp_, sp);
  if (!execution_) return;
  const bool process = on_process_stack();
  if (process) sp = engine_->reg(Reg::Psp);
  execution_->stack_moved(sp, process);
}

// An access nothing answers is a bus error: the core takes it as a fault
// once the emulator has stopped. A write to flash is one too, unless the
// FPEC programs it.
bool Board::bad_access(BadAccess kind, std::uint32_t address, unsigned size, std::uint32_t value) {
  if (kind == BadAccess::ReadOnlyWrite && store_to_flash(address, size, value)) return true;
  const bool write = kind == BadAccess::Write || kind == BadAccess::ReadOnlyWrite;
  bus_error_ = {address, last_pc_, kind == BadAccess::Fetch, write, !write};
  request_ = Request::BusError;
  engine_->stop();
  return false;
}

// Traps of the engine: the exception return of a handler, SVC and BKPT.
void Board::trap(Trap trap, int number) {
  switch (trap) {
    case Trap::ExceptionReturn:
      request_ = Request::ExceptionReturn;
      break;
    case Trap::Svc:
      request_ = Request::Svc;
      break;
    case Trap::Bkpt:
      request_ = Request::Breakpoint;
      break;
    case Trap::Other:
      fault(last_pc_, "the emulator raised its exception " + std::to_string(number));
      break;
  }
  engine_->stop();
}

std::uint32_t Board::Window::read(std::uint32_t offset, unsigned size) {
  return alias ? board->bit_band_read(base, offset, size) : board->bus_read(base + offset, size);
}

void Board::Window::write(std::uint32_t offset, unsigned size, std::uint32_t value) {
  if (alias)
    board->bit_band_write(base, offset, size, value);
  else
    board->bus_write(base + offset, size, value);
}

// Blocks do not overlap. A polling loop reads one block again and again: the
// block last found is looked at first.
const Board::Block* Board::block_at(std::uint32_t address) const {
  const auto holds = [address](const Block& block) {
    return address >= block.base && address - block.base < block.size;
  };
  if (last_block_ < blocks_.size() && holds(blocks_[last_block_])) return &blocks_[last_block_];
  for (std::size_t i = 0; i < blocks_.size(); ++i)
    if (holds(blocks_[i])) {
      last_block_ = i;
      return &blocks_[i];
    }
  return nullptr;
}

std::uint32_t Board::bus_read(std::uint32_t address, unsigned size) {
  if (cycles_ >= stop_cycle_) rcc_.catch_up();  // a clock switch due by now has happened
  // what came due within the reading instruction comes first, as for a write;
  // a polling loop is still skipped no further than where the core stops for it
  const std::uint64_t skip_limit = stop_cycle_;
  if (cycles_ >= next_interrupt_) interrupts_changed();
  if (address >= kSystemControlBase && !privileged()) {
    refuse_unprivileged(address, false);
    return 0;
  }
  const std::uint32_t word_address = address & ~3u;
  const Block* block = block_at(word_address);
  if (!block) {
    fault(address, "read of a peripheral address that is not modelled");
    return 0;
  }
  const std::uint32_t offset = offset_in(*block, word_address);
  const auto value = clocked(*block) ? block->model->read(offset) : unclocked_read(*block, offset);
  if (!value) {
    fault(address, "read of unmodelled register " + block->model->name() + "+" + hex(offset));
    return 0;
  }
  spin_->interrupted();
  if (observer_) observer_->bus_access({now(), last_pc_, word_address, *value, false});
  last_read_ = {last_pc_, word_address, *value, true};
  std::uint32_t answer = *value;
  if (!options_.exact) {
    const std::uint64_t stable = clocked(*block) ? block->model->read_stable_until(offset) : kNeverChanges;
    const std::uint64_t skip =
        block->model->counts_cycles(offset)
            ? poll_->after_counter_read(last_pc_, *value, cycles_, skip_limit)
            : poll_->after_read(last_pc_, word_address, *value, cycles_, stores_, stable, skip_limit);
    skipped(*poll_, skip);
    // the read lands at the end of the skip: a counter answers what it holds there
    if (skip != 0 && clocked(*block)) answer = block->model->peek(offset).value_or(answer);
  }
  serve_dma();
  const unsigned lane = (address & 3u) * 8;
  return size >= 4 ? answer : (answer >> lane) & ((1u << (size * 8)) - 1);
}

// A byte or halfword write reaches the register as its model takes one: its
// lanes alone, or merged over the bytes it keeps. A write changes what the
// interrupt sources request and when.
void Board::bus_write(std::uint32_t address, unsigned size, std::uint32_t value) {
  poll_->interrupted();
  spin_->interrupted();
  if (cycles_ >= stop_cycle_) rcc_.catch_up();
  // what came due within the writing instruction comes first: a TX edge or a
  // timer's output reaches the pins at its own cycle, before the write's change
  if (cycles_ >= next_interrupt_) interrupts_changed();
  // unprivileged code may pend an interrupt through STIR when CCR.USERSETMPEND allows
  const bool user_pend = address == kNvicBase + Nvic::STIR && (scb_.ccr() & Scb::USERSETMPEND);
  if (address >= kSystemControlBase && !user_pend && !privileged()) {
    refuse_unprivileged(address, true);
    return;
  }
  const std::uint32_t word_address = address & ~3u;
  const Block* block = block_at(word_address);
  if (!block) {
    fault(address, pushed_outside_ram(address).value_or("write to a peripheral address that is not modelled"));
    return;
  }
  const std::uint32_t offset = offset_in(*block, word_address);
  if (block->model == &itm_ && Itm::is_stimulus(offset)) {
    stimulus_write(address, size, value);
    return;
  }
  std::uint32_t word = value;
  if (size != 4 || (address & 3u) != 0) {
    const unsigned lane = (address & 3u) * 8;
    const std::uint32_t mask = (size >= 4 ? 0xFFFF'FFFFu : (1u << (size * 8)) - 1) << lane;
    switch (block->model->narrow_write(offset)) {
      case NarrowWrite::Refused:
        if (!block->model->peek(offset)) break;  // no register there: the write reports it as unmodelled
        fault(address, std::to_string(size) + "-byte write to " + block->model->name() + "+" + hex(offset) +
                           ": the register takes word writes only");
        return;
      case NarrowWrite::Lanes:
        word = (value << lane) & mask;
        break;
      case NarrowWrite::Merged:
        word = (block->model->peek(offset).value_or(0) & ~mask) | ((value << lane) & mask);
        break;
    }
  }
  if (!write_register(*block, word_address, word)) {
    fault(address, "write of " + hex(value) + " to unmodelled register " + block->model->name() + "+" + hex(offset));
    return;
  }
  if (block->model == &scb_) update_alignment_trap();
  if (block->model == &flash_interface_) leave_line();  // the wait states of the line's fetches have changed
  serve_dma();
  interrupts_changed();
}

// A stimulus port takes bytes, halfwords and words alike: the size is the
// packet's. Unprivileged code writing a port TPR keeps for privileged code is
// ignored.
void Board::stimulus_write(std::uint32_t address, unsigned size, std::uint32_t value) {
  if (observer_) observer_->bus_access({now(), last_pc_, address & ~3u, value, true});
  const int port = static_cast<int>((address - kItmBase) / 4);
  if (!privileged() && itm_.privileged_port(port)) {
    ignored_write(address, value,
                  "unprivileged write to stimulus port " + std::to_string(port) + ", which TPR makes privileged");
    return;
  }
  itm_.stimulus(port, size >= 4 ? value : value & ((1u << (size * 8)) - 1), std::min(size, 4u));
}

// A register of a peripheral whose clock is off reads 0; one the model does
// not have stays a fault.
RegisterRead Board::unclocked_read(const Block& block, std::uint32_t offset) {
  return block.model->peek(offset) ? RegisterRead{0} : std::nullopt;
}

// A peripheral whose clock is off takes no write: the chip ignores it.
bool Board::write_register(const Block& block, std::uint32_t address, std::uint32_t value) {
  if (observer_) observer_->bus_access({now(), last_pc_, address, value, true});
  if (!clocked(block)) {
    if (!unclocked_read(block, offset_in(block, address))) return false;
    ignored_write(address, value,
                  block.model->name() + "'s clock is off: " + enable_register(block.gate->bus) + " " +
                      block.gate->name + " is clear");
    return true;
  }
  return block.model->write(offset_in(block, address), value);
}

// The first fault halts the core: after it the run no longer shows what the
// firmware would do on the desk, and firmware that keeps touching what is not
// modelled would otherwise report it for ever.
void Board::fault(std::uint32_t address, std::string what) {
  poll_->interrupted();
  if (halted_) return;
  halted_ = true;
  const std::string overflow = stack_overflow();
  faults_.push_back({now(), last_pc_, address, what.empty() ? overflow.substr(2) : std::move(what) + overflow});
  engine_->stop();
}

// The bottom known is the main stack's: thread mode on the process stack (an
// RTOS task's, with a bottom of its own) is not judged by it. SP is read as
// the core has it, since the engine reads MSP as 0 in unprivileged thread
// mode.
std::string Board::stack_overflow() const {
  if (on_process_stack()) return "";
  const std::uint32_t sp = engine_->reg(Reg::Sp);
  if (stack_bottom_ == 0 || sp >= stack_bottom_) return "";
  return "; the stack has overflowed: SP " + hex(sp) + " lies below its bottom at " + hex(stack_bottom_);
}

// A write outside RAM just below the stack pointer is a push that has left
// RAM, seen before SP moves: the stack has overflowed, whatever lies there.
std::optional<std::string> Board::pushed_outside_ram(std::uint32_t address) const {
  constexpr std::uint32_t kDeepestPush = 64;  // sixteen registers
  const std::uint32_t sp = engine_->reg(Reg::Sp);
  if (address >= sp || sp - address > kDeepestPush || memory::within(address, 1, kRamBase, kRamSize))
    return std::nullopt;
  return "the stack has overflowed: a push from SP " + hex(sp) + " writes " + hex(address) + ", outside RAM";
}

std::string Board::describe(const FirmwareFault& fault) const {
  char when[48];
  std::snprintf(when, sizeof when, "at %.3f ms, ", to_micros(fault.time) / 1000.0);
  std::string text = when + where(fault.pc) + ": " + fault.what;
  if (fault.address != fault.pc) text += " (address " + hex(fault.address) + ")";
  return text;
}

// The core stops at the limit, and steps out at a clock switch to let it
// happen at its cycle, and at each interrupt source's event.
void Board::clock_tree_changed(std::uint64_t at_cycle) {
  clock_.set_hclk(at_cycle, rcc_.hclk_hz());
  schedule_interrupts();
}

// At stop_cycle_: what has come due. A clock switch simply happens; the
// limit stops the run ahead of an interrupt due at the same cycle.
Board::Request Board::time_check() {
  rcc_.catch_up();
  if (cycles_ >= clock_.cycles_at(limit_)) return Request::TimeLimit;
  if (cycles_ >= next_interrupt_ && deliver_interrupts()) return reset_due_ ? Request::Reset : Request::Exception;
  return Request::None;
}

void Board::set_limit(Picoseconds until) {
  limit_ = until;
  schedule_interrupts();
}

void Board::ignored_write(std::uint32_t address, std::uint32_t value, const std::string& why) {
  ignored_writes_.add(now(), debugger_writing_ ? kByDebugger : last_pc_, address, value, why);
}

void Board::write_ignored(char port, std::uint32_t offset, std::uint32_t value, const std::string& why) {
  ignored_write(gpio_register(port, offset), value, why);
}

// A change a timer makes shows at the cycle it names, never before one
// already shown; the inputs that follow pins look again.
void Board::pin_changed(char port, int pin, bool level) {
  const std::uint64_t at = pin_cycle_.value_or(cycles_);
  if (holding_pins_)
    held_pins_.push_back({at, port, pin, level});
  else
    show_pin(at, port, pin, level);
  exti_.sample();
  if (chip_) chip_->sample_timer_inputs();
}

void Board::show_pin(std::uint64_t at, char port, int pin, bool level) {
  at = std::max(at, last_pin_cycle_);
  last_pin_cycle_ = at;
  for (PinListener* listener : listeners_) listener->pin_changed({clock_.time_at(at), port, pin, level});
}

// Changes at one cycle keep the order they were made in. What the listeners
// do with them may raise more, shown as they come.
void Board::show_held_pins() {
  holding_pins_ = false;
  if (held_pins_.empty()) return;
  std::stable_sort(held_pins_.begin(), held_pins_.end(),
                   [](const HeldPin& a, const HeldPin& b) { return a.at < b.at; });
  const std::vector<HeldPin> held = std::exchange(held_pins_, {});
  for (const HeldPin& change : held) show_pin(change.at, change.port, change.pin, change.level);
}

void Board::outside_changed() {
  exti_.sample();
  if (chip_) chip_->sample_timer_inputs();
  interrupts_changed();
}

PinDriver* Board::driver(char port, int pin) const {
  return drivers_[static_cast<std::size_t>(port - 'A')][static_cast<std::size_t>(pin)];
}

std::optional<bool> Board::driven_level(char port, int pin) {
  PinDriver* const d = driver(port, pin);
  if (!d || !d->drives(now())) return std::nullopt;
  return d->level(now());
}

std::uint64_t Board::driven_level_stable_until(char port, int pin) {
  PinDriver* const d = driver(port, pin);
  if (!d) return kNeverChanges;
  const auto change = d->next_change(now());
  return change ? clock_.cycles_at(*change) : kNeverChanges;
}

void Board::drive_analog(char port, int pin, AnalogSource* source) {
  analog_.at(static_cast<std::size_t>(port - 'A')).at(static_cast<std::size_t>(pin)) = source;
}

double Board::analog_volts(char port, int pin) {
  AnalogSource* const source = analog_[static_cast<std::size_t>(port - 'A')][static_cast<std::size_t>(pin)];
  return source ? source->volts(now()) : 0.0;
}

// USART1 TX on PA9 (remapped PB6), USART2's on PA2 (PD5), USART3's on
// PB10 (partly remapped PC10, fully PD8).
Pin Board::tx_pin(int usart) const {
  switch (usart) {
    case 1:
      return afio_.remap(Remap::Usart1) ? Pin{'B', 6} : Pin{'A', 9};
    case 2:
      return afio_.remap(Remap::Usart2) ? Pin{'D', 5} : Pin{'A', 2};
    default:
      switch (afio_.remap(Remap::Usart3)) {
        case 1:
          return {'C', 10};
        case 3:
          return {'D', 8};
        default:
          return {'B', 10};
      }
  }
}

// TX shows on its pin while the pin is an alternate-function output, from
// the cycle of the bit that changed it.
void Board::tx_changed(int usart, bool level, std::uint64_t cycle) {
  tx_levels_[static_cast<std::size_t>(usart - 1)] = level;
  const Pin pin = tx_pin(usart);
  pin_cycle_ = cycle;
  port(pin).set_alternate_level(pin.number, level);
  pin_cycle_.reset();
}

// I2C1's SCL and SDA on PB6 and PB7 (remapped PB8 and PB9), I2C2's on PB10
// and PB11: open-drain, so the pins show the bus's wired level.
std::array<Pin, 2> Board::i2c_pins(int i2c) const {
  if (i2c == 2) return {Pin{'B', 10}, Pin{'B', 11}};
  return afio_.remap(Remap::I2c1) ? std::array<Pin, 2>{Pin{'B', 8}, Pin{'B', 9}}
                                  : std::array<Pin, 2>{Pin{'B', 6}, Pin{'B', 7}};
}

void Board::i2c_changed(int i2c, bool scl, bool sda, std::uint64_t cycle) {
  i2c_levels_[static_cast<std::size_t>(i2c - 1)] = {scl, sda};
  const auto pins = i2c_pins(i2c);
  pin_cycle_ = cycle;
  port(pins[0]).set_alternate_level(pins[0].number, scl);
  port(pins[1]).set_alternate_level(pins[1].number, sda);
  pin_cycle_.reset();
}

// SPI1's SCK, MOSI and NSS on PA5, PA7 and PA4 (remapped PB3, PB5 and
// PA15), SPI2's on PB13, PB15 and PB12. MISO is an input to the master.
std::array<Pin, 3> Board::spi_pins(int spi) const {
  if (spi == 2) return {Pin{'B', 13}, Pin{'B', 15}, Pin{'B', 12}};
  return afio_.remap(Remap::Spi1) ? std::array<Pin, 3>{Pin{'B', 3}, Pin{'B', 5}, Pin{'A', 15}}
                                  : std::array<Pin, 3>{Pin{'A', 5}, Pin{'A', 7}, Pin{'A', 4}};
}

void Board::spi_changed(int spi, bool sck, bool mosi, bool nss, std::uint64_t cycle) {
  spi_levels_[static_cast<std::size_t>(spi - 1)] = {sck, mosi, nss};
  const auto pins = spi_pins(spi);
  pin_cycle_ = cycle;
  port(pins[0]).set_alternate_level(pins[0].number, sck);
  port(pins[1]).set_alternate_level(pins[1].number, mosi);
  port(pins[2]).set_alternate_level(pins[2].number, nss);
  pin_cycle_.reset();
}

// Timer n's channels on the pins AFIO's remap gives them: an input reads its
// pin as the port's input buffer does, an output shows while its pin is an
// alternate-function output.
TimerPins Board::timer_pins(int timer) {
  return {[this, timer](int input) {
            const auto pin = timer_pin(afio_, timer, input);
            return pin && port(*pin).input_level(pin->number);
          },
          [this, timer](int input) {
            const auto pin = timer_pin(afio_, timer, input);
            return pin ? port(*pin).input_stable_until(pin->number) : kNeverChanges;
          },
          [this, timer](int channel, bool level, std::uint64_t cycle) { timer_output(timer, channel, level, cycle); }};
}

void Board::timer_output(int timer, int channel, bool level, std::uint64_t cycle) {
  const auto pin = timer_pin(afio_, timer, channel);
  if (!pin) return;
  pin_cycle_ = cycle;
  port(*pin).set_alternate_level(pin->number, level);
  pin_cycle_.reset();
}

// The DMA controller's own accesses: not the core's, so no observer sees
// them, and a polling loop that sees RAM change under it is left.
RegisterRead Board::dma_read(std::uint32_t address, unsigned size) {
  const unsigned lane = (address & 3u) * 8;
  const std::uint32_t mask = size >= 4 ? 0xFFFF'FFFFu : (1u << (size * 8)) - 1;
  if (memory::within(address, size, kRamBase, kRamSize) || memory::within(address, size, kFlashBase, kFlashSize)) {
    std::uint32_t value = 0;
    std::memcpy(&value, address >= kRamBase ? &ram_[address - kRamBase] : &flash_[address - kFlashBase], size);
    return value;
  }
  const Block* block = block_at(address & ~3u);
  if (!block) return std::nullopt;
  const auto value = block->model->read(offset_in(*block, address & ~3u));
  if (!value) return std::nullopt;
  return (*value >> lane) & mask;
}

bool Board::dma_write(std::uint32_t address, unsigned size, std::uint32_t value) {
  if (memory::within(address, size, kRamBase, kRamSize)) {
    write_ram(address, &value, size);
    return true;
  }
  const Block* block = block_at(address & ~3u);
  if (block && block->model == &flash_interface_) leave_line();
  return block && block->model->write(offset_in(*block, address & ~3u), value);
}

void Board::serve_dma() {
  if (rcc_.clock_on(ChipPeripherals::kDmaGate)) chip_->dma().serve();
}

void Board::drive_pin(char port, int pin, PinDriver* driver) {
  drivers_.at(static_cast<std::size_t>(port - 'A')).at(static_cast<std::size_t>(pin)) = driver;
}

std::uint32_t Board::pc() const { return engine_->reg(Reg::Pc); }

std::string Board::where(std::uint32_t address) const {
  const std::string name = image_.symbol_at(address);
  return hex(address) + (name.empty() ? "" : " in " + name);
}

std::string Board::register_name(std::uint32_t address) const {
  const Block* block = block_at(address);
  if (!block) return hex(address);
  char offset[16];
  std::snprintf(offset, sizeof offset, "+0x%02X", offset_in(*block, address));
  return block->model->name() + offset;
}

// Whether pc lies in a function that the vector table names as the handler
// of an exception or interrupt: the default handlers loop there for ever.
bool Board::in_exception_handler(std::uint32_t pc) const {
  const std::string name = image_.symbol_at(pc);
  const auto symbol = image_.symbol(name);
  const std::uint32_t start = symbol && !name.empty() ? symbol->address : pc;
  for (std::uint32_t entry = 2; entry < kVectorCount; ++entry)
    if ((read_word(kFlashBase + 4 * entry) & ~1u) == start) return true;
  return false;
}

std::uint32_t Board::returned_value() const { return engine_->reg(Reg::R0); }

std::uint32_t Board::read_word(std::uint32_t address) const {
  std::uint32_t value = 0;
  if (!engine_->read_memory(address, &value, 4)) throw std::out_of_range("read outside memory at " + hex(address));
  return value;
}

void Board::write_bytes(std::uint32_t address, const std::vector<std::uint8_t>& bytes) {
  if (address < kRamBase || address - kRamBase + bytes.size() > kRamSize)
    throw std::out_of_range("write outside RAM at " + hex(address));
  write_ram(address, bytes.data(), bytes.size());
}

// RAM written by another than the core's stores (the DMA controller, a
// debugger, a test): a polling loop that reads it no longer holds, and code
// decoded from the bytes overwritten is dropped, to be decoded anew, as the
// engine drops it for a store of the core.
void Board::write_ram(std::uint32_t address, const void* bytes, std::size_t size) {
  std::memcpy(&ram_[address - kRamBase], bytes, size);
  poll_->interrupted();
  spin_->interrupted();
  engine_->code_changed(address, std::uint64_t{address} + size);
}

// Flash programmed or erased, by the FPEC or a debugger: code the engine
// decoded from it is dropped, at both its addresses, and what the board
// worked out from the bytes (the instructions it watches, IT blocks, stores,
// cycles, straight lines) is worked out anew. A polling loop that reads it no
// longer holds.
void Board::flash_changed(std::uint32_t from, std::uint32_t to) {
  store_at_ = thumb_stores(flash_);
  it_interiors_ = it_block_interiors(flash_, image_.code());
  timing_->flash_changed(from, to);
  code_blocks_->clear();
  engine_->code_changed(from, to);
  engine_->code_changed(kFlashBase + from, std::uint64_t{kFlashBase} + to);
  // a 32-bit instruction may start in the halfword before the bytes written
  find_watched_instructions(from >= 2 ? from - 2 : 0, to);
  poll_->interrupted();
  spin_->interrupted();
}

// The core's store to flash (either address): the FPEC programs it, or it is
// a bus error. A store waits for the operation under way. The engine goes on
// to store the value itself: what the FPEC left there is put back after the
// instruction.
bool Board::store_to_flash(std::uint32_t address, unsigned size, std::uint32_t value) {
  const std::uint32_t offset = address >= kFlashBase ? address - kFlashBase : address;
  if (offset >= kFlashSize) return false;
  const std::uint64_t before = cycles_;
  cycles_ = std::max(cycles_, flash_interface_.busy_until());
  waited(last_pc_, before);
  if (!flash_interface_.program(offset, size, value)) return false;  // takes aligned halfwords only
  flash_store_ = FlashStore{offset, {flash_[offset], flash_[offset + 1]}};
  if (request_ == Request::None) request_ = Request::FlashWritten;
  return true;
}

// After the instruction that programmed or erased flash. The core stalls on
// its next fetch from flash until the operation ends.
void Board::settle_flash() {
  if (const auto store = std::exchange(flash_store_, std::nullopt))
    std::memcpy(&flash_[store->offset], store->bytes, 2);
  if (flash_changed_from_ < flash_changed_to_) {
    flash_changed(flash_changed_from_, flash_changed_to_);
    flash_changed_from_ = kFlashSize;
    flash_changed_to_ = 0;
    interrupts_changed();
  }
  const std::uint64_t busy_until = flash_interface_.busy_until();
  if (busy_until <= cycles_) return;
  const std::uint32_t at = pc();
  if (at >= kFlashSize && at - kFlashBase >= kFlashSize) return;
  const std::uint64_t before = std::exchange(cycles_, busy_until);
  waited(last_pc_ == kNoAddress ? at : last_pc_, before);
}

// Runs the emulator between the stops the exception model acts on, until a
// stop that ends the run: the limit, the idle state, a halt or a fault.
StopReason Board::execute() {
  if (halted_) return StopReason::Fault;
  // after a watched access the debugger resumes from the instruction that made
  // it: a breakpoint at the PC, on the instruction after it, is still to come
  const bool over_breakpoint = std::exchange(debugger_halted_, false) && !access_pc_;
  access_pc_.reset();
  step_over_ = over_breakpoint ? pc() : kNoStopAddress;
  halt_asked_ = false;
  for (;;) {
    request_ = Request::None;
    if (asleep_ ? doze() == Next::Stop : run_core() == Next::Stop) break;
    if (halted_) return StopReason::Fault;
    if (request_ != Request::None && handle(request_) == Next::Stop) break;
    if (halted_) return StopReason::Fault;
    // stop() called while a request was handled, such as an interrupt's
    // entry, stops the core after it
    if (halt_asked_) {
      request_ = Request::Halt;
      break;
    }
  }
  if (halted_) return StopReason::Fault;
  if (request_ == Request::Idle && (active_exception() != 0 || in_exception_handler(pc()))) {
    fault(pc(), handler_loop());
    return StopReason::Fault;
  }
  if (!stack_overflow().empty()) {
    fault(pc(), "");
    return StopReason::Fault;
  }
  if (request_ == Request::Halt) return StopReason::Halted;
  return request_ == Request::Idle ? StopReason::Idle : StopReason::TimeLimit;
}

Board::Next Board::run_core() {
  const RunEnd end = engine_->run();
  leave_line();
  settle_flash();
  if (halted_ || request_ == Request::BusError) return Next::Run;
  switch (end.kind) {
    case RunEnd::Kind::Stopped:
      break;
    case RunEnd::Kind::Undefined:
      raise_fault(exception::kUsageFault, Scb::UNDEFINSTR, pc());
      return Next::Run;
    case RunEnd::Kind::InvalidState:
      raise_fault(exception::kUsageFault, Scb::INVSTATE, pc());
      return Next::Run;
    case RunEnd::Kind::NoCoprocessor:
      raise_fault(exception::kUsageFault, Scb::NOCP, pc());
      return Next::Run;
    case RunEnd::Kind::Unpredictable:
      fault(pc(), "the instruction is unpredictable: " + end.why);
      return Next::Run;
    case RunEnd::Kind::Error:
      fault(pc(), "the core cannot go on: " + end.why);
      return Next::Run;
  }
  return request_ == Request::Idle || request_ == Request::TimeLimit || request_ == Request::Halt ? Next::Stop
                                                                                                  : Next::Run;
}

// The instruction hook stops the core before the next instruction, after an
// IT block rather than inside one.
void Board::stop() {
  request_ = Request::Halt;
  halt_asked_ = true;
}

StopReason Board::run_until(Picoseconds until) {
  set_limit(until);
  return execute();
}

void Board::idle_until(Picoseconds until) {
  const std::uint64_t before = cycles_;
  // a clock switch on the way changes the rate from its cycle on
  while (rcc_.next_switch() < clock_.cycles_at(until)) {
    cycles_ = std::max(cycles_, rcc_.next_switch());
    rcc_.catch_up();
  }
  cycles_ = std::max(cycles_, clock_.cycles_at(until));
  waited(pc(), before);
}

StopReason Board::call(const std::string& function, const std::vector<std::uint32_t>& args, Picoseconds deadline) {
  const auto symbol = image_.symbol(function);
  if (!symbol) throw std::runtime_error(image_.path() + ": no function " + function);
  return call(symbol->address, args, deadline);
}

StopReason Board::call(std::uint32_t entry, const std::vector<std::uint32_t>& args, Picoseconds deadline) {
  const std::uint32_t return_address = pc();
  std::uint32_t sp = engine_->reg(Reg::Sp);
  const std::uint32_t saved_sp = sp;

  for (std::size_t i = 0; i < args.size() && i < 4; ++i) engine_->set_reg(general_reg(static_cast<unsigned>(i)), args[i]);
  if (args.size() > 4) {
    sp = (sp - 4 * static_cast<std::uint32_t>(args.size() - 4)) & ~7u;  // 8-byte aligned at the call
    for (std::size_t i = 4; i < args.size(); ++i)
      if (!engine_->write_memory(sp + 4 * static_cast<std::uint32_t>(i - 4), &args[i], 4))
        throw std::out_of_range("the arguments do not fit the stack at " + hex(sp));
  }
  engine_->set_reg(Reg::Sp, sp);
  engine_->set_reg(Reg::Lr, return_address | 1u);
  set_pc(entry);
  note_stack_pointer();
  timing_->restart(entry & ~1u);

  set_limit(deadline);
  last_pc_ = 0xFFFF'FFFF;
  poll_->interrupted();  // the registers were set from outside
  // The function has returned once the core is back in the idle loop.
  const StopReason reason = execute();
  if (reason != StopReason::Idle) return reason;
  if (pc() != return_address) return StopReason::Idle;
  engine_->set_reg(Reg::Sp, saved_sp);
  return StopReason::Returned;
}

}  // namespace vistrel::board
