// The emulated STM32F103C8 board: a Cortex-M3 core running the firmware image
// from reset, 64 KiB of flash (also seen at address 0), 20 KiB of RAM, and the
// peripheral models the firmware uses. Time is the executed cycle count
// converted at the current HCLK; each instruction takes the cycles the
// Cortex-M3 cycle model gives it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "bit_band.h"
#include "board/chip/flash_interface.h"
#include "board/chip/gpio.h"
#include "board/chip/peripherals/afio.h"
#include "board/chip/peripherals/bkp.h"
#include "board/chip/peripherals/chip_peripherals.h"
#include "board/chip/peripherals/crc.h"
#include "board/chip/peripherals/dbgmcu.h"
#include "board/chip/peripherals/device_signature.h"
#include "board/chip/peripherals/exti.h"
#include "board/chip/peripherals/iwdg.h"
#include "board/chip/peripherals/option_bytes.h"
#include "board/chip/peripherals/pwr.h"
#include "board/chip/peripherals/rtc.h"
#include "board/chip/peripherals/wwdg.h"
#include "board/chip/rcc.h"
#include "board/system/core_debug.h"
#include "board/system/dwt.h"
#include "board/system/exceptions.h"
#include "board/system/itm.h"
#include "board/system/nvic.h"
#include "board/system/scb.h"
#include "board/system/systick.h"
#include "board/system/tpiu.h"
#include "clock.h"
#include "code_blocks.h"
#include "cycle_model.h"
#include "elf_image.h"
#include "engine/engine.h"
#include "exclusive_access.h"
#include "execution_observer.h"
#include "fault.h"
#include "ignored_writes.h"
#include "interrupt_source.h"
#include "it_blocks.h"
#include "memory_map.h"
#include "poll_loop.h"
#include "thumb_stores.h"
#include "time.h"

namespace vistrel::board {

struct PinEvent {
  Picoseconds time;
  char port;
  int pin;
  bool level;
};

// Sees every level change the chip makes on a pin.
class PinListener {
 public:
  virtual ~PinListener() = default;
  virtual void pin_changed(const PinEvent& event) = 0;
};

// Something outside the chip that drives an input pin.
class PinDriver {
 public:
  virtual ~PinDriver() = default;
  virtual bool level(Picoseconds now) = 0;
  // Whether it drives the pin at all at `now`; a pin let go reads its pull.
  virtual bool drives(Picoseconds) { return true; }
  // The first time after `now` at which the level changes, if one is set.
  virtual std::optional<Picoseconds> next_change(Picoseconds now) = 0;
};

// Something outside the chip that puts a voltage on an analog input.
class AnalogSource {
 public:
  virtual ~AnalogSource() = default;
  virtual double volts(Picoseconds now) = 0;
};

// A reset of the whole chip, and what made it.
struct ChipReset {
  Picoseconds time;
  ResetCause cause;
};

// One access of the core (or a debugger) to a peripheral register.
struct BusAccess {
  Picoseconds time;
  std::uint32_t pc;
  std::uint32_t address;
  std::uint32_t value;
  bool write;
};

// Sees the peripheral accesses, as a bus analyzer would: every write, and
// every read that executes. The reads of polling iterations that the board
// skips are not seen; an exact board (BoardOptions::exact) skips none.
class BusObserver {
 public:
  virtual ~BusObserver() = default;
  virtual void bus_access(const BusAccess& access) = 0;
};

// What RAM holds at power-on: a real SRAM comes up with arbitrary contents.
enum class RamAtPowerOn {
  Pattern,  // a fixed pseudo-random pattern, the same on every run
  Zero,
};

struct BoardOptions {
  std::uint32_t hse_hz = 8'000'000;
  bool hse_starts = true;                   // false: the crystal never becomes ready
  Picoseconds hse_startup = micros(1'000);  // from HSEON to HSERDY
  CycleModel cycle_model = CycleModel::CortexM3;
  RamAtPowerOn ram = RamAtPowerOn::Pattern;
  bool exact = false;         // execute every polling iteration instead of skipping
  bool cycle_counter = true;  // false: the DWT's CYCCNT never counts, as on some clones
  EngineKind engine = EngineKind::Core;
};

enum class StopReason {
  TimeLimit,  // emulated time reached the limit
  Idle,       // a branch to itself, or WFI, where nothing can ever interrupt the core
  Returned,   // a called function returned
  Fault,      // the core cannot go on; see faults()
  Halted,     // a breakpoint or a watchpoint of the debugger (see watch_hit()), or stop()
};

enum class WatchKind { Write, Read, Access };

// The watchpoint that halted the core, after the instruction that made the
// access; the debugger sees the PC on that instruction until it steps.
struct WatchHit {
  std::uint32_t address;  // where the watchpoint starts
  WatchKind kind;
};

// The last peripheral read: where a firmware that has stopped making
// progress is waiting.
struct LastRead {
  std::uint32_t pc = 0;
  std::uint32_t address = 0;
  std::uint32_t value = 0;
  bool seen = false;
};

class Board : public PortWiring, public DmaBus, private EngineClient {
 public:
  static constexpr std::uint32_t kFlashBase = memory::kFlashBase;
  static constexpr std::uint32_t kFlashSize = memory::kFlashSize;
  static constexpr std::uint32_t kRamBase = memory::kRamBase;
  static constexpr std::uint32_t kRamSize = memory::kRamSize;
  static constexpr std::uint32_t kPeripheralBase = 0x4000'0000;  // APB1, APB2, AHB up to CRC
  static constexpr std::uint32_t kPeripheralSize = 0x0003'0000;
  static constexpr std::uint32_t kSystemControlBase = 0xE000'E000;  // SysTick, NVIC, SCB
  static constexpr std::uint32_t kSystemControlSize = 0x1000;
  static constexpr std::uint32_t kSysTickBase = 0xE000'E010;
  static constexpr std::uint32_t kNvicBase = 0xE000'E100;
  static constexpr std::uint32_t kScbBase = 0xE000'ED00;
  static constexpr std::uint32_t kDbgmcuBase = 0xE004'2000;
  static constexpr std::uint32_t kTpiuBase = 0xE004'0000;
  static constexpr std::uint32_t kSystemMemoryBase = 0x1FFF'F000;  // the boot loader, the signature
  static constexpr std::uint32_t kDebugBlocksBase = 0xE000'0000;   // ITM, DWT, FPB up to the SCS
  static constexpr std::uint32_t kDebugBlocksSize = 0xE000;
  static constexpr std::uint32_t kDwtBase = 0xE000'1000;
  static constexpr std::uint32_t gpio_register(char port, std::uint32_t offset) {
    return 0x4001'0800 + 0x400 * static_cast<std::uint32_t>(port - 'A') + offset;
  }

  // Places the image in flash and takes the reset vector; throws ImageError
  // when the image does not fit the board.
  explicit Board(const ElfImage& image, BoardOptions options = {});
  ~Board() override;
  Board(const Board&) = delete;
  Board& operator=(const Board&) = delete;

  // Each listener sees every pin change, in the order they were added.
  void add_pin_listener(PinListener* listener) { listeners_.push_back(listener); }
  void remove_pin_listener(PinListener* listener);
  void drive_pin(char port, int pin, PinDriver* driver);
  // An unconnected analog input reads 0 V.
  void drive_analog(char port, int pin, AnalogSource* source);
  void set_bus_observer(BusObserver* observer) { observer_ = observer; }
  // Sees every cycle the core spends, and where; none when null.
  void set_execution_observer(ExecutionObserver* observer);

  // Runs until emulated time `until`, the idle loop, or a fault.
  StopReason run_until(Picoseconds until);
  // Stops the core after the instruction it is executing; for what sees the
  // board's pins and bus while it runs, such as a check that has failed.
  void stop();
  // Lets time pass while the core sits in its idle loop, exactly as running
  // the loop would.
  void idle_until(Picoseconds until);
  // Calls a function of the image from the idle loop, arguments passed as the
  // procedure call standard passes them, and runs until it returns there or
  // emulated time reaches `deadline`.
  StopReason call(const std::string& function, const std::vector<std::uint32_t>& args, Picoseconds deadline);
  StopReason call(std::uint32_t entry, const std::vector<std::uint32_t>& args, Picoseconds deadline);

  Picoseconds now() const { return clock_.time_at(cycles_); }
  Picoseconds time_at(std::uint64_t cycles) const { return clock_.time_at(cycles); }
  // The first cycle count at or after `t`, at the current HCLK.
  std::uint64_t cycles_at(Picoseconds t) const { return clock_.cycles_at(t); }
  std::uint32_t pc() const;
  std::string where(std::uint32_t address) const;
  // A peripheral register by its model's name and offset, e.g. "GPIOB+0x08".
  std::string register_name(std::uint32_t address) const;
  const LastRead& last_read() const { return last_read_; }
  // HCLK cycles since reset, and those passed by fast-forward rather than executed.
  std::uint64_t cycles() const { return cycles_; }
  std::uint64_t skipped_cycles() const { return skipped_cycles_; }
  // The lowest the stack pointer has been since reset: the stack's peak use.
  std::uint32_t lowest_stack_pointer() const { return lowest_sp_; }
  // R0 as the last call left it: a function's return value.
  std::uint32_t returned_value() const;
  // Writes the chip ignored, by the place that made them.
  const IgnoredWriteLog& ignored_writes() const { return ignored_writes_; }
  // A fault as the run reports it: time, function, PC and what happened.
  std::string describe(const FirmwareFault& fault) const;
  std::uint32_t read_word(std::uint32_t address) const;                             // flash or RAM
  void write_bytes(std::uint32_t address, const std::vector<std::uint8_t>& bytes);  // RAM
  // A debugger's write to a peripheral register: the same effect as the core's.
  void debug_write(std::uint32_t address, std::uint32_t value) { bus_write(address, 4, value); }
  const ElfImage& image() const { return image_; }
  // What the engine says of the run, such as a lockstep's count; empty for most.
  std::string engine_summary() const { return engine_->summary(); }
  const FaultLog& faults() const { return faults_; }
  const std::vector<std::uint8_t>& flash() const { return flash_; }
  // Places the core at the reset vector: SP and the entry fetched through address 0.
  void enter_reset();

  // What a debugger does with the core (board_debug.cpp). Its register
  // numbers: r0 to r12, then SP 13, LR 14, PC 15, xPSR 16, and the system
  // registers MSP 17, PSP 18, PRIMASK 19, BASEPRI 20, FAULTMASK 21, CONTROL 22.
  static constexpr int kDebugRegisters = 23;
  static constexpr int kPcRegister = 15;
  static constexpr std::size_t kMaxBreakpoints = 256;
  static constexpr std::size_t kMaxWatchpoints = 32;
  std::uint32_t debug_register(int number) const;
  void set_debug_register(int number, std::uint32_t value);
  // Memory as a debugger reads it: flash, RAM, and peripheral registers
  // without the side effects of a core's read. The bytes from `address` up to
  // the first one nothing answers for.
  std::vector<std::uint8_t> debug_read(std::uint32_t address, std::uint32_t length);
  // Writes RAM, the flash image itself, or whole peripheral registers with the
  // core's effect; false where the range is none of these.
  bool debug_write(std::uint32_t address, const std::vector<std::uint8_t>& bytes);
  // false when the board holds as many as it can.
  bool set_breakpoint(std::uint32_t address);
  void clear_breakpoint(std::uint32_t address);
  bool set_watchpoint(std::uint32_t address, std::uint32_t length, WatchKind kind);
  void clear_watchpoint(std::uint32_t address, std::uint32_t length, WatchKind kind);
  void clear_breakpoints_and_watchpoints();
  // The debugger holds the core between instructions. The next run starts
  // over a breakpoint at the PC, as a debugger resuming from it does, and no
  // polling loop is skipped across the halt.
  void halt();
  // Executes one instruction.
  StopReason step();
  const std::optional<WatchHit>& watch_hit() const { return watch_hit_; }

  Rcc& rcc() { return rcc_; }
  SysTick& systick() { return systick_; }
  Scb& scb() { return scb_; }
  Exceptions& exceptions() { return exceptions_; }
  // Asleep in WFI or WFE, or after a handler with SLEEPONEXIT.
  bool asleep() const { return asleep_; }
  // The exception the core is handling (IPSR), 0 in thread mode.
  int active_exception() const;
  bool on_process_stack() const;
  // "SysTick", "IRQ 37": an exception by its number.
  std::string exception_name(int number) const;
  // In handler mode, when the core last left thread mode; none in thread mode.
  std::optional<Picoseconds> handler_mode_since() const;
  // Makes `source` a source of interrupt requests that come with time.
  void add_interrupt_source(InterruptSource* source);
  // A model's requests changed without a core access to it: the board looks
  // again at when the next one comes, and at what is pending.
  void interrupts_changed();
  // What drives a pin from outside was given more changes while the run goes
  // on: what follows the pins looks again, and the next change is an event
  // the core wakes and fast-forward stops for.
  void outside_changed();
  Dwt& dwt() { return dwt_; }
  FlashInterface& flash_interface() { return flash_interface_; }
  GpioPort& port(char letter) { return *ports_.at(static_cast<std::size_t>(letter - 'A')); }
  Usart& usart(int number) { return chip_->usart(number); }
  // The far end of the SWO pin, where the ITM's packets go.
  void connect_swo(SwoWire* wire) { tpiu_.connect(wire); }
  Adc& adc(int number) { return chip_->adc(number); }
  I2c& i2c(int number) { return chip_->i2c(number); }
  // The pins of I2C n's SCL and SDA, as AFIO's remap places them.
  std::array<Pin, 2> i2c_pins(int i2c) const;
  Spi& spi(int number) { return chip_->spi(number); }
  BxCan& can() { return chip_->can(); }
  Usb& usb() { return chip_->usb(); }
  // The pins of SPI n's SCK, MOSI and NSS, as AFIO's remap places them.
  std::array<Pin, 3> spi_pins(int spi) const;
  // The pin USART n's TX lies on, as AFIO's remap places it.
  Pin tx_pin(int usart) const;
  GpioPort& port(Pin pin) { return port(pin.port); }
  Afio& afio() { return afio_; }
  Exti& exti() { return exti_; }
  // The chip's first resets since power-on, the firmware's or a watchdog's,
  // and how many there have been: a reset loop keeps no more as it runs on.
  static constexpr std::size_t kResetsKept = 16;
  const std::vector<ChipReset>& resets() const { return resets_; }
  std::uint64_t reset_count() const { return reset_count_; }
  // Maps `model`'s registers at `base`, `size` bytes. With a gate, the model
  // is clocked by its enable bit (its registers read 0 and writes are ignored
  // while it is clear) and reset through the same bit of its bus's reset
  // register; every model added is reset with the chip.
  void add_peripheral(std::uint32_t base, std::uint32_t size, Peripheral& model,
                      std::optional<ClockGate> gate = std::nullopt);

 private:
  struct Block {
    std::uint32_t base;
    std::uint32_t size;
    Peripheral* model;
    std::uint32_t model_offset = 0;  // the model's offset at `base`
    std::optional<ClockGate> gate = std::nullopt;
  };
  static constexpr std::uint32_t kNoAddress = 0xFFFF'FFFF;
  // Why a hook stopped the core.
  enum class Request {
    None,
    Idle,             // a branch to itself
    TimeLimit,        // time is up, or a clock switch is due
    Halt,             // the debugger, or stop()
    Exception,        // a pending exception preempts
    ExceptionReturn,  // a handler branched to an EXC_RETURN value
    Svc,              // SVC executed
    Breakpoint,       // BKPT executed
    Sleep,            // WFI
    WaitForEvent,     // WFE
    BusError,         // an access nothing answers; see bus_error_
    DivideByZero,     // UDIV or SDIV by 0 with CCR.DIV_0_TRP set
    Unaligned,        // an unaligned access with CCR.UNALIGN_TRP set; see misaligned_
    Reset,            // AIRCR asks for a reset; see reset_kind_
    ExclusiveFailed,  // a STREX with the local monitor cleared: it stores nothing
    FlashWritten,     // the FPEC programmed or erased flash; see flash_store_
  };
  // A bus error of the last instruction.
  struct BusError {
    std::uint32_t address;
    std::uint32_t pc;
    bool fetch;
    bool write;
    bool precise;  // a buffered write is not: its fault comes later, without an address
  };
  // How the core's exception model goes on after a stop of the emulator.
  enum class Next { Run, Stop };
  struct Watchpoint {
    std::uint32_t address;
    std::uint32_t length;
    WatchKind kind;
    int id;  // the engine's
  };

  void pin_changed(char port, int pin, bool level) override;
  void show_pin(std::uint64_t at, char port, int pin, bool level);
  void show_held_pins();
  void write_ignored(char port, std::uint32_t offset, std::uint32_t value, const std::string& why) override;
  std::optional<bool> driven_level(char port, int pin) override;
  std::uint64_t driven_level_stable_until(char port, int pin) override;
  PinDriver* driver(char port, int pin) const;
  RegisterRead dma_read(std::uint32_t address, unsigned size) override;
  bool dma_write(std::uint32_t address, unsigned size, std::uint32_t value) override;
  void serve_dma();
  void tx_changed(int usart, bool level, std::uint64_t cycle);
  void i2c_changed(int i2c, bool scl, bool sda, std::uint64_t cycle);
  void spi_changed(int spi, bool sck, bool mosi, bool nss, std::uint64_t cycle);
  TimerPins timer_pins(int timer);
  void timer_output(int timer, int channel, bool level, std::uint64_t cycle);
  double analog_volts(char port, int pin);

  void add_models();
  void reset_peripheral_models();
  void reset_gated(Bus bus, std::uint32_t bits);
  void watchdog_expired(ResetCause cause);
  void pins_moved();
  bool exti_input(int line);
  std::uint64_t exti_input_stable_until(int line) const;
  bool clocked(const Block& block) const { return !block.gate || rcc_.clock_on(*block.gate); }
  static RegisterRead unclocked_read(const Block& block, std::uint32_t offset);
  void map_memory();
  StopReason execute();
  void fault(std::uint32_t address, std::string what);
  std::string stack_overflow() const;
  std::optional<std::string> pushed_outside_ram(std::uint32_t address) const;
  enum class Watched : std::uint8_t { None, Wfi, Wfe, Sev, Divide, ControlWrite, LoadExclusive, StoreExclusive };
  static Watched watched_kind(std::uint16_t first, std::uint16_t second);
  void find_watched_instructions(std::uint32_t from, std::uint32_t to);  // flash offsets
  Watched watched_in(std::uint32_t pc) const;
  bool stopped_before_watched(std::uint32_t pc, Watched watched);
  std::uint16_t flash_halfword(std::uint32_t address) const;
  bool in_it_block(std::uint32_t pc) const;
  bool it_interior(std::uint32_t pc) const;
  std::uint8_t* memory_cell(std::uint32_t address);
  void write_ram(std::uint32_t address, const void* bytes, std::size_t size);
  std::optional<std::uint8_t> peek_byte(std::uint32_t address);
  void write_flash(std::uint32_t offset, const std::vector<std::uint8_t>& bytes);
  void flash_changed(std::uint32_t from, std::uint32_t to);  // flash offsets
  bool store_to_flash(std::uint32_t address, unsigned size, std::uint32_t value);
  void settle_flash();
  void bus_error(std::uint32_t address, bool write);
  bool write_register(const Block& block, std::uint32_t address, std::uint32_t value);
  bool in_exception_handler(std::uint32_t pc) const;
  std::uint32_t offset_in(const Block& block, std::uint32_t address) const {
    return address - block.base + block.model_offset;
  }

  // The exception model (board_exceptions.cpp).
  Next run_core();
  Next handle(Request request);
  Request time_check();
  std::uint16_t halfword_at(std::uint32_t address) const;
  bool may_have_unmasked(std::uint32_t pc) const;
  std::string handler_loop() const;
  PriorityMasks masks() const;
  void schedule_interrupts();
  bool deliver_interrupts();
  void take_exception(int number, std::uint32_t return_address);
  void tail_chain(int number, std::uint32_t exc_return, std::uint32_t return_address);
  void enter_handler(int number, std::uint32_t exc_return, std::uint32_t cycles, std::uint32_t return_address);
  bool push_frame(std::uint32_t return_address);
  void return_from_exception(std::uint32_t exc_return);
  void raise_fault(int fault, std::uint32_t cfsr, std::uint32_t return_address,
                   std::optional<std::uint32_t> exc_return = std::nullopt);
  void lock_up(std::string why);
  Next sleep(bool wait_for_event);
  Next doze();
  bool can_be_interrupted() const;
  bool nothing_to_come() const;
  std::optional<std::string> waits_for_ever(bool asleep) const;
  std::string fault_cause() const;
  void system_reset(Scb::ResetKind kind);
  void update_alignment_trap();
  void set_pc(std::uint32_t address);
  bool privileged() const;
  void stimulus_write(std::uint32_t address, unsigned size, std::uint32_t value);
  void refuse_unprivileged(std::uint32_t address, bool write);
  std::uint32_t bus_read(std::uint32_t address, unsigned size);
  void bus_write(std::uint32_t address, unsigned size, std::uint32_t value);
  const Block* block_at(std::uint32_t address) const;
  void clock_tree_changed(std::uint64_t at_cycle);
  void set_limit(Picoseconds until);
  void note_stack_pointer();
  template <bool kObserved>
  bool count_instruction(std::uint32_t pc, std::uint32_t size);
  bool stopped_at_branch_to_itself(std::uint32_t pc);
  void skipped(const PollLoop& loop, std::uint64_t skip);
  void waited(std::uint32_t pc, std::uint64_t from_cycle);
  template <bool kObserved>
  bool take_step();
  template <bool kObserved>
  void count_step();
  bool enter_line(std::uint32_t pc);
  void leave_line();
  void ignored_write(std::uint32_t address, std::uint32_t value, const std::string& why);

  // The bit-band aliases (board_bit_band.cpp).
  std::uint32_t bit_band_read(std::uint32_t region, std::uint32_t offset, unsigned size);
  void bit_band_write(std::uint32_t region, std::uint32_t offset, unsigned size, std::uint32_t value);
  void alias_bus_error(std::uint32_t address, bool write);
  std::optional<std::uint8_t> peek_alias_byte(std::uint32_t address);
  bool debug_alias_write(std::uint32_t address, std::uint32_t value);
  // One instance for a board with an execution observer, one without.
  template <bool kObserved>
  static void on_instruction(EngineClient& client, std::uint32_t pc, std::uint32_t size);
  // What the engine reports (EngineClient).
  bool bad_access(BadAccess kind, std::uint32_t address, unsigned size, std::uint32_t value) override;
  void trap(Trap trap, int number) override;
  void unaligned(std::uint32_t address) override;
  void watched(bool write, std::uint32_t address, unsigned size) override;
  bool check_breakpoint(std::uint32_t pc);
  void mark_breakpoint(std::uint32_t address, bool set);
  bool holds_breakpoint(std::uint32_t pc) const;
  bool breakpoint_within(const CodeBlock& line) const;

  const ElfImage& image_;
  const BoardOptions options_;
  std::unique_ptr<Engine> engine_;
  bool stops_inside_it_blocks_ = true;
  std::vector<std::uint8_t> flash_;
  std::uint32_t image_end_ = 0;  // flash offset past the image's last byte: erased flash beyond
  std::vector<std::uint8_t> ram_;

  // Hot state of the instruction hook.
  std::uint64_t cycles_ = 0;
  std::uint64_t stop_cycle_ = 0;
  std::uint64_t stores_ = 0;         // instructions executed that may write memory
  std::uint64_t cycles_before_ = 0;  // cycles_ and stores_ before the instruction last counted
  std::uint64_t stores_before_ = 0;
  std::vector<std::uint8_t> store_at_;      // per halfword of flash: 1 where such an instruction starts
  std::vector<std::uint8_t> it_interiors_;  // per halfword of flash: 1 inside an IT block
  std::vector<Watched> watched_at_;         // per halfword of flash: the instructions the board looks at
  std::uint32_t last_pc_ = 0xFFFF'FFFF;
  Request request_ = Request::None;
  bool halt_asked_ = false;  // stop() was called during this run
  // The straight-line code being executed, counted ahead (CodeBlocks): its
  // next instruction, and where that lies. The cycle model's pipeline stands
  // where the line was entered until the line is left.
  const CodeBlock* line_ = nullptr;
  const BlockStep* next_step_ = nullptr;
  std::uint32_t next_step_pc_ = 0xFFFF'FFFF;
  bool halted_ = false;  // the core met something it cannot go on from; see faults_

  Clock clock_;
  Picoseconds limit_ = 0;
  FaultLog faults_;

  Rcc rcc_;
  FlashInterface flash_interface_;
  Exceptions exceptions_;
  SysTick systick_;
  Nvic nvic_;
  Scb scb_;
  std::vector<InterruptSource*> interrupt_sources_;
  std::uint64_t next_interrupt_ = kNeverChanges;  // the cycle of the earliest source's next event
  bool masked_pending_ = false;                   // something pending waits for a mask or priority to drop
  bool event_register_ = false;                   // what SEV sets and WFE consumes
  // The local exclusive monitor was cleared by an exception entry or return,
  // or a reset, since the last LDREX: a STREX fails. The engine keeps the
  // monitor otherwise.
  bool exclusive_cleared_ = true;
  bool asleep_ = false;           // after WFI, WFE or a return with SLEEPONEXIT: the PC is where it wakes
  bool waits_for_event_ = false;  // asleep in WFE
  std::uint32_t asleep_at_ = 0;   // the WFI or WFE, or the return that slept on exit
  BusError bus_error_{};
  // A halfword the FPEC was given, as it leaves it: the engine's own store
  // lands over it, and the board puts it back once the instruction is done.
  struct FlashStore {
    std::uint32_t offset;
    std::uint8_t bytes[2];
  };
  std::optional<FlashStore> flash_store_;
  std::uint32_t flash_changed_from_ = kFlashSize, flash_changed_to_ = 0;  // offsets programmed or erased since
  Scb::ResetKind reset_kind_ = Scb::ResetKind::System;
  std::array<std::uint32_t, exception::kCount> taken_at_{};  // each active exception's return address
  std::uint64_t thread_left_at_ = 0;                         // the cycle of the last exception entry from thread mode
  // Whether the core runs privileged, as last looked at; forgotten where it may change.
  mutable std::optional<bool> privileged_;
  std::uint32_t misaligned_pc_ = 0;                 // the instruction of an access the alignment trap stopped
  std::array<std::unique_ptr<GpioPort>, 4> ports_;  // A to D on the 48-pin package
  std::unique_ptr<ChipPeripherals> chip_;
  std::array<bool, 3> tx_levels_{true, true, true};  // each USART's TX as its transmitter drives it
  std::array<std::array<bool, 2>, 2> i2c_levels_{{{true, true}, {true, true}}};  // each I2C's SCL and SDA
  std::array<std::array<bool, 3>, 2> spi_levels_{{{false, false, true}, {false, false, true}}};  // SCK, MOSI, NSS
  std::optional<std::uint64_t> pin_cycle_;  // the cycle of the pin change being made, when not now
  std::uint64_t last_pin_cycle_ = 0;        // the cycle of the last pin change shown
  // While the interrupt sources raise what is due, the pin changes they make,
  // to be shown in time order.
  struct HeldPin {
    std::uint64_t at;
    char port;
    int pin;
    bool level;
  };
  bool holding_pins_ = false;
  std::vector<HeldPin> held_pins_;
  Afio afio_;
  Exti exti_;
  Iwdg iwdg_;
  Wwdg wwdg_;
  Pwr pwr_;
  Bkp bkp_;
  Rtc rtc_;
  Dbgmcu dbgmcu_;
  DeviceSignature signature_;
  Crc crc_;
  OptionBytes option_bytes_;
  CoreDebug core_debug_;
  Dwt dwt_;
  Tpiu tpiu_;
  Itm itm_;
  std::optional<ResetCause> reset_due_;  // a watchdog's, to happen at the next stop of the core
  std::vector<ChipReset> resets_;
  std::uint64_t reset_count_ = 0;
  std::vector<Block> blocks_;
  mutable std::size_t last_block_ = 0;        // the block block_at() found last
  std::vector<Peripheral*> reset_with_chip_;  // the models add_peripheral added
  // A window of the core's address space onto the peripherals' registers,
  // or a bit-band alias onto the region it stands for.
  struct Window final : Device {
    Board* board;
    std::uint32_t base;
    bool alias;
    Window(Board* b, std::uint32_t at, bool is_alias) : board(b), base(at), alias(is_alias) {}
    std::uint32_t read(std::uint32_t offset, unsigned size) override;
    void write(std::uint32_t offset, unsigned size, std::uint32_t value) override;
  };
  std::vector<Window> windows_;

  std::unique_ptr<CoreTiming> timing_;
  std::unique_ptr<CodeBlocks> code_blocks_;
  std::unique_ptr<PollLoop> poll_;
  std::unique_ptr<PollLoop> spin_;  // loops that only read RAM, waiting for a handler
  std::uint64_t spin_backoff_ = 0;  // loop heads to pass before the next attempt
  std::uint64_t spin_wait_ = 1;
  LastRead last_read_;
  std::uint64_t skipped_cycles_ = 0;
  std::uint32_t stack_bottom_ = 0;  // 0: the image does not say
  std::uint32_t lowest_sp_ = 0;
  IgnoredWriteLog ignored_writes_;

  // The debugger's breakpoints and watchpoints. The instruction hook looks
  // the breakpoints up: a hook of the engine's own for each would be passed
  // by every instruction the core executes.
  std::unordered_set<std::uint32_t> breakpoints_;
  std::vector<std::uint8_t> breakpoint_at_;  // per halfword of flash: 1 where one is set
  bool debugger_writing_ = false;            // the writes the chip ignores are the debugger's
  std::vector<Watchpoint> watchpoints_;
  std::optional<WatchHit> watch_hit_;
  bool debugger_halted_ = false;
  std::uint32_t step_over_ = 0xFFFF'FFFF;   // a breakpoint not taken: the run starts on it
  std::optional<std::uint32_t> access_pc_;  // the instruction of a watched access, as the debugger sees the PC

  std::vector<PinListener*> listeners_;
  BusObserver* observer_ = nullptr;
  ExecutionObserver* execution_ = nullptr;
  std::array<std::array<PinDriver*, 16>, 4> drivers_{};
  std::array<std::array<AnalogSource*, 16>, 4> analog_{};
};

}  // namespace vistrel::board
