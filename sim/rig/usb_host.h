// The host on the far end of the board's USB port. It sees the device
// attach by the 1.5 kOhm pull-up the board has on D+ (PA12), and a detach
// while the firmware drives PA12 low; it waits out the debounce, resets the
// bus, and enumerates: the device descriptor, SET_ADDRESS, the
// configuration descriptor, SET_CONFIGURATION, then the CDC-ACM requests
// SET_LINE_CODING and SET_CONTROL_LINE_STATE. Configured, it polls the
// bulk IN endpoint every frame (what comes goes to the sinks as source USB),
// sends its sources' bytes to the bulk OUT endpoint, and polls the
// notification endpoint at its interval. A request the device does not
// complete within the time a host allows ends the enumeration, with the step
// it failed at.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/chip/peripherals/usb.h"
#include "serial_port.h"
#include "usb_control.h"
#include "usb_descriptors.h"

namespace vistrel::rig {

// Told what the host does and sees on the bus, a line at a time.
class UsbLog {
 public:
  virtual ~UsbLog() = default;
  virtual void usb_event(board::Picoseconds time, const std::string& text) = 0;
};

class UsbHost : public board::UsbHostPort, public board::PinListener {
 public:
  explicit UsbHost(board::Board& board);
  ~UsbHost() override { board_.remove_pin_listener(this); }
  UsbHost(const UsbHost&) = delete;
  UsbHost& operator=(const UsbHost&) = delete;

  void add_sink(SerialSink& sink) { sinks_.push_back(&sink); }
  void add_log(UsbLog& log) { logs_.push_back(&log); }
  // Sources are sent one after the other, each once the one before it ended
  // and not before `start`.
  void add_source(ByteSource& source, board::Picoseconds start = 0) { sources_.push_back({&source, start}); }
  // Why the device did not enumerate; empty while it has not failed.
  const std::string& failure() const { return failure_; }
  bool configured() const { return phase_ == Phase::Configured; }
  // Where the host stands with a device not configured, not failed: what it
  // waits for or the request under way.
  std::string progress() const;

  std::uint64_t next_action(bool every_frame) const override;
  std::uint64_t next_frame() const override;
  void act(board::UsbFunction& device, std::uint64_t cycle) override;
  void transceiver_powered(bool on) override;
  void endpoints_changed() override { parked_ = false; }
  void pin_changed(const board::PinEvent& event) override;

 private:
  enum class Phase { Detached, Debouncing, Resetting, Enumerating, Configured, Failed };
  struct Source {
    ByteSource* bytes;
    board::Picoseconds start;
  };
  struct Pipe {
    std::uint8_t endpoint = 0;
    std::uint16_t max_packet = 0;
    bool data1 = false;
    int interval = 1;  // frames between polls
  };

  // A transaction the frame made: how long it took on the bus, and whether
  // its pipe has another to make in the same frame.
  struct Made {
    board::Picoseconds took;
    bool again;
  };

  bool held_low();
  void look_at_the_cable(board::Picoseconds now);
  void step(board::UsbFunction& device, board::Picoseconds now);
  void start_frame(board::UsbFunction& device, board::Picoseconds now);
  // One transaction of the frame; false when the frame has nothing more.
  bool transact(board::UsbFunction& device, board::Picoseconds now);
  // Each pipe's transaction, none when it has nothing to do in this frame.
  std::optional<Made> control(board::UsbFunction& device, board::Picoseconds now);
  std::optional<Made> bulk_out(board::UsbFunction& device, board::Picoseconds now);
  std::optional<Made> poll_in(board::UsbFunction& device, Pipe& pipe, bool deliver, board::Picoseconds now);
  void next_request(board::Picoseconds not_before);
  void request_done(board::Picoseconds now);
  void fail(const std::string& why, board::Picoseconds now);
  void no_answer(board::Picoseconds now);
  // Takes what the sources have now; true when every one has ended.
  bool take_source_bytes(board::Picoseconds now);
  void log(board::Picoseconds time, const std::string& text);

  board::Board& board_;
  std::vector<SerialSink*> sinks_;
  std::vector<UsbLog*> logs_;
  std::vector<Source> sources_;
  std::size_t source_ = 0;
  std::deque<std::uint8_t> to_send_;

  Phase phase_ = Phase::Detached;
  board::Picoseconds next_ = 0;         // the next action
  board::Picoseconds frame_start_ = 0;  // the frame under way
  std::uint16_t frame_ = 0;
  int slot_ = 0;             // the pipe the frame serves next
  bool frame_busy_ = false;  // a transaction of this frame moved data, or has some to move
  // Configured, with nothing to send, and every poll of a whole frame NAKed:
  // frames are SOFs only until the firmware writes an endpoint register.
  bool parked_ = false;
  int attempt_ = 0;
  std::string failure_;

  // Enumeration: the request under way, by its place in the order.
  ControlTransfer transfer_;
  int request_ = 0;
  board::Picoseconds not_before_ = 0;  // the time the next request may start
  std::uint8_t address_ = 0;
  std::uint8_t max_packet0_ = 8;
  std::uint16_t total_length_ = 0;
  CdcInterfaces cdc_;
  Pipe out_, in_, notify_;
  std::vector<std::uint8_t> packet_;
};

}  // namespace vistrel::rig
