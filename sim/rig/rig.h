// The rig wires the emulated board to the link: the tap on the link pins, the
// BUSY line, and the frame decoder. It runs the firmware from reset until the
// firmware has nothing more to do, and says where it waits when it stops
// before that.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "board/board.h"
#include "can_bus.h"
#include "i2c_bus.h"
#include "link/busy_line.h"
#include "link/frame_decoder.h"
#include "link/link_tap.h"
#include "serial_port.h"
#include "spi_bus.h"
#include "swo_port.h"
#include "usb_host.h"

namespace vistrel::rig {

using board::Picoseconds;

struct RigOptions {
  board::BoardOptions board;
  bool busy_at_reset = false;
  bool module_present = true;          // false: nothing drives BUSY, the pin's pull-up holds it high
  std::optional<link::LinkPins> link;  // the link's pins; by default those the image's record names
  bool usb_host = false;               // a host on the USB port
};

enum class RunEnd {
  Idle,       // the firmware sits in its idle loop
  Quiet,      // no line changed, and no delay ran, for the quiet time
  TimeLimit,  // emulated time reached the limit
  Fault,      // the core could not go on
  Halted,     // a breakpoint, a watchpoint or a failed check stopped the core
};

const char* describe(RunEnd end);

class Rig : public link::LineSink, public SerialSink, public SwoSink, public CanSink, public UsbLog {
 public:
  explicit Rig(const board::ElfImage& image, RigOptions options = {});

  board::Board& board() { return board_; }
  link::BusyLine& busy() { return busy_; }
  const link::LinkPins& link_pins() const { return pins_; }
  void add_line_sink(link::LineSink& sink) { tap_.add_sink(sink); }
  void add_frame_sink(link::FrameSink& sink) { frames_.add(sink); }
  // The far end of USART n (1 to 3).
  SerialPort& serial(int usart) { return *serial_.at(static_cast<std::size_t>(usart - 1)); }
  // The far end of the SWO pin.
  SwoPort& swo() { return swo_; }
  // The far end of I2C n (1 or 2): the parts on its bus.
  I2cBus& i2c(int number) { return *i2c_.at(static_cast<std::size_t>(number - 1)); }
  // The far end of SPI n (1 or 2): the parts on its bus.
  SpiBus& spi(int number) { return *spi_.at(static_cast<std::size_t>(number - 1)); }
  // The CAN bus beyond bxCAN's pins.
  CanBus& can() { return can_; }
  // The host on the USB port; none without RigOptions::usb_host.
  UsbHost* usb() { return usb_.get(); }

  // Runs until the firmware idles, or for `quiet` neither a line has changed,
  // nor a byte crossed a serial line or left on SWO, nor a delay has run
  // (SysTick or the cycle counter: it is waiting, not stuck), or
  // emulated time reaches `until`.
  RunEnd run(Picoseconds until, Picoseconds quiet);
  // Calls one function of the image from its idle loop; false if it did not
  // return by `deadline`.
  bool call(const std::string& function, const std::vector<std::uint32_t>& args, Picoseconds deadline);
  // Ends the recording: pending BUSY changes and an open frame are reported.
  void finish();
  // Where the firmware waits and why, from its last peripheral read.
  std::string waiting();

 private:
  std::string where_it_waits();
  void line_changed(const link::LineEvent& event) override;
  void serial_byte(int usart, std::uint8_t byte, Picoseconds time) override;
  void swo_bytes(std::span<const std::uint8_t> bytes, Picoseconds time) override;
  void can_frame(const board::CanFrame& frame, Picoseconds start) override;
  void usb_event(Picoseconds time, const std::string& text) override;
  bool delaying();

  const RigOptions options_;
  board::Board board_;
  const link::LinkPins pins_;
  link::BusyLine busy_;
  link::LinkTap tap_;
  link::FrameFanout frames_;
  link::FrameDecoder decoder_;
  std::array<std::unique_ptr<SerialPort>, 3> serial_;
  SwoPort swo_;
  std::array<std::unique_ptr<I2cBus>, 2> i2c_;
  std::array<std::unique_ptr<SpiBus>, 2> spi_;
  CanBus can_;
  std::unique_ptr<UsbHost> usb_;
  Picoseconds last_activity_ = 0;
};

}  // namespace vistrel::rig
