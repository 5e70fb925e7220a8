#include "rig.h"

#include <algorithm>
#include <cstdio>

namespace vistrel::rig {

namespace {

constexpr std::uint32_t kCycleCounter = board::Board::kDwtBase + board::Dwt::CYCCNT;

}  // namespace

const char* describe(RunEnd end) {
  switch (end) {
    case RunEnd::Idle:
      return "the firmware is idle";
    case RunEnd::Quiet:
      return "the link has been quiet";
    case RunEnd::TimeLimit:
      return "time limit reached";
    case RunEnd::Fault:
      return "the core halted on a fault";
    case RunEnd::Halted:
      return "the debugger halted the core";
  }
  return "?";
}

Rig::Rig(const board::ElfImage& image, RigOptions options)
    : options_(options),
      board_(image, options.board),
      pins_(options.link ? *options.link : link::link_pins_of(image)),
      busy_(options.busy_at_reset),
      tap_(board_, pins_, options.module_present ? &busy_ : nullptr),
      decoder_(frames_),
      swo_(board_),
      can_(board_) {
  tap_.add_sink(*this);
  tap_.add_sink(decoder_);
  for (int n = 1; n <= 3; ++n) {
    serial_[static_cast<std::size_t>(n - 1)] = std::make_unique<SerialPort>(n, board_);
    serial(n).add_sink(*this);
    board_.usart(n).connect(&serial(n));
  }
  swo_.add_sink(*this);
  board_.connect_swo(&swo_);
  for (int n = 1; n <= 2; ++n) {
    i2c_[static_cast<std::size_t>(n - 1)] = std::make_unique<I2cBus>(n, board_);
    board_.i2c(n).connect(&i2c(n));
    spi_[static_cast<std::size_t>(n - 1)] = std::make_unique<SpiBus>(n, board_);
    board_.spi(n).connect(&spi(n));
    // a controller's transaction is activity, as a byte on a serial line is
    i2c(n).add_report_sink(*this);
    spi(n).add_report_sink(*this);
  }
  can_.add_sink(*this);
  board_.can().connect(&can_);
  if (options.usb_host) {
    usb_ = std::make_unique<UsbHost>(board_);
    usb_->add_sink(*this);
    usb_->add_log(*this);
    board_.usb().connect(usb_.get());
  }
}

void Rig::line_changed(const link::LineEvent& event) { last_activity_ = std::max(last_activity_, event.time); }

void Rig::serial_byte(int, std::uint8_t, Picoseconds time) { last_activity_ = std::max(last_activity_, time); }

void Rig::swo_bytes(std::span<const std::uint8_t>, Picoseconds time) {
  last_activity_ = std::max(last_activity_, time);
}

void Rig::can_frame(const board::CanFrame&, Picoseconds start) { last_activity_ = std::max(last_activity_, start); }
void Rig::usb_event(Picoseconds time, const std::string&) { last_activity_ = std::max(last_activity_, time); }

RunEnd Rig::run(Picoseconds until, Picoseconds quiet) {
  for (;;) {
    switch (board_.run_until(std::min(until, last_activity_ + quiet))) {
      case board::StopReason::Idle:
        return RunEnd::Idle;
      case board::StopReason::Fault:
        return RunEnd::Fault;
      case board::StopReason::Halted:
        return RunEnd::Halted;
      case board::StopReason::Returned:
      case board::StopReason::TimeLimit:
        break;
    }
    if (board_.now() >= until) return RunEnd::TimeLimit;
    if (board_.now() < last_activity_ + quiet) continue;
    if (!delaying()) return RunEnd::Quiet;
    last_activity_ = board_.now();
  }
}

// A delay runs: SysTick counts down, or the firmware last read the cycle
// counter while it counts.
bool Rig::delaying() {
  const board::LastRead& read = board_.last_read();
  return board_.systick().counting() || (read.seen && read.address == kCycleCounter && board_.dwt().counting());
}

bool Rig::call(const std::string& function, const std::vector<std::uint32_t>& args, Picoseconds deadline) {
  return board_.call(function, args, deadline) == board::StopReason::Returned;
}

void Rig::finish() {
  tap_.finish(board_.now());
  decoder_.finish(board_.now());
}

// A core in a handler at the end has left thread mode at some point: an
// interrupt taken again at each return starves it.
std::string Rig::waiting() {
  const auto since = board_.handler_mode_since();
  if (!since) return where_it_waits();
  return "the firmware runs in the handler of " + board_.exception_name(board_.active_exception()) +
         ": thread mode has not run for " + board::milliseconds_text(board_.now() - *since) + ", since " +
         board::milliseconds_text(*since) + "; " + where_it_waits();
}

std::string Rig::where_it_waits() {
  const board::LastRead& read = board_.last_read();
  const std::string at = board_.where(board_.pc());
  if (board_.asleep()) return "the firmware sleeps at " + at + ", waiting for an interrupt";
  if (!read.seen) return "the firmware runs at " + at + " and has read no peripheral register";
  const std::string reader = board_.where(read.pc);
  const std::uint32_t busy_idr = board::Board::gpio_register(pins_.busy.port, board::GpioPort::IDR);
  if (read.address == busy_idr && (read.value >> pins_.busy.pin) & 1u) {
    const Picoseconds now = board_.now();
    if (!options_.module_present)
      return "the firmware waits for BUSY to fall at " + at +
             ": no module drives it and the pin's pull-up has held it high since power-on";
    return "the firmware waits for BUSY to fall at " + at + ": the module has held it high since " +
           board::milliseconds_text(busy_.level_since(now));
  }
  if (read.address == board::Board::kSysTickBase + board::SysTick::CTRL && board_.systick().counting())
    return "the firmware is in a delay at " + at + ": SysTick is counting down";
  if (read.address == kCycleCounter && board_.dwt().counting())
    return "the firmware is in a delay at " + at + ": it waits on the cycle counter";
  char value[16];
  std::snprintf(value, sizeof value, "0x%08X", read.value);
  return "the firmware runs at " + at + "; its last peripheral read was " + board_.register_name(read.address) +
         " at " + reader + ", which read " + value;
}

}  // namespace vistrel::rig
