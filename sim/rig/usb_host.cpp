#include "usb_host.h"

#include <algorithm>
#include <cstdio>

#include "board/serial_source.h"

namespace vistrel::rig {

namespace {

using board::Picoseconds;
using board::UsbHandshake;

constexpr Picoseconds kNever = ~Picoseconds{0};
// What a host waits for: the attach debounce, reset signalling and the
// recovery after it, the recovery after SET_ADDRESS; a request's first data
// packet and each next within 500 ms, its status stage (or the whole of a
// request without data) within 50 ms.
constexpr Picoseconds kDebounce = board::millis(100);
constexpr Picoseconds kResetSignalling = board::millis(10);
constexpr Picoseconds kResetRecovery = board::millis(10);
constexpr Picoseconds kAddressRecovery = board::millis(2);
constexpr Picoseconds kDataStageLimit = board::millis(500);
constexpr Picoseconds kStatusStageLimit = board::millis(50);
constexpr Picoseconds kSuspendAfter = board::millis(3);  // a bus idle this long suspends the device
constexpr int kErrorsPerTransfer = 3;                    // transactions with no answer before the transfer fails
constexpr int kAttempts = 3;                             // bus resets before the host gives up
constexpr std::uint8_t kAddress = 1;

constexpr Picoseconds kFrame = board::millis(1);
constexpr Picoseconds kFrameRoom = board::micros(900);  // no transaction starts later in a frame

// Full speed: 12 Mbit/s. A token packet (sync, PID, address, endpoint, CRC5,
// EOP) is 35 bits, a data packet 35 bits and 8 per byte, a handshake 19;
// each turnaround 8 bit times. Bit stuffing is not counted.
constexpr Picoseconds bits(std::uint64_t count) { return count * 250'000 / 3; }
constexpr Picoseconds kSofTime = bits(35);
constexpr Picoseconds with_data(std::size_t bytes) { return bits(35 + 8 + 35 + 8 * bytes + 8 + 19); }
constexpr Picoseconds kRefusedTime = bits(35 + 8 + 19);
constexpr Picoseconds kTimeoutTime = bits(35 + 18);

constexpr std::uint8_t kControlPipe = 0, kOutPipe = 1, kInPipe = 2, kNotifyPipe = 3, kPipes = 4;
constexpr int kDataPin = 12;  // D+ on PA12

// The requests of the enumeration, in order.
enum Step : int {
  kStepDevicePrefix,
  kStepAddress,
  kStepDevice,
  kStepConfigurationHead,
  kStepConfiguration,
  kStepConfigure,
  kStepLineCoding,
  kStepLineState,
};

}  // namespace

// The host looks at the cable first at power-on.
UsbHost::UsbHost(board::Board& board) : board_(board) { board_.add_pin_listener(this); }

// The board's pull-up holds D+ high but while PA12 is a general-purpose
// output driving low.
bool UsbHost::held_low() {
  const board::GpioPort& port = board_.port('A');
  return port.is_output(kDataPin) && !port.is_alternate(kDataPin) && !((port.odr() >> kDataPin) & 1);
}

void UsbHost::look_at_the_cable(Picoseconds now) {
  const bool attached = !held_low();
  if (!attached && phase_ != Phase::Detached) {
    phase_ = Phase::Detached;
    next_ = kNever;
    log(now, "detached: PA12 holds D+ low");
  } else if (attached && phase_ == Phase::Detached) {
    phase_ = Phase::Debouncing;
    next_ = now + kDebounce;
    attempt_ = 0;
    failure_.clear();
    log(now, "attached: D+ pulled up");
  }
}

void UsbHost::pin_changed(const board::PinEvent& event) {
  if (event.port == 'A' && event.pin == kDataPin) look_at_the_cable(event.time);
}

void UsbHost::transceiver_powered(bool) { look_at_the_cable(board_.now()); }

std::uint64_t UsbHost::next_action(bool every_frame) const {
  if (next_ == kNever || (parked_ && !every_frame)) return board::kNeverChanges;
  return board_.cycles_at(next_);
}

std::uint64_t UsbHost::next_frame() const {
  const bool frames = phase_ == Phase::Enumerating || phase_ == Phase::Configured;
  return frames ? board_.cycles_at(frame_start_ + kFrame) : board::kNeverChanges;
}

void UsbHost::act(board::UsbFunction& device, std::uint64_t cycle) {
  const Picoseconds until = board_.time_at(cycle);
  while (next_ != kNever && next_ <= until) step(device, next_);
}

void UsbHost::step(board::UsbFunction& device, Picoseconds now) {
  switch (phase_) {
    case Phase::Debouncing:
      phase_ = Phase::Resetting;
      next_ = now + kResetSignalling;
      log(now, "bus reset");
      return;
    case Phase::Resetting:
      device.bus_reset();
      phase_ = Phase::Enumerating;
      parked_ = false;
      request_ = kStepDevicePrefix;
      address_ = 0;
      max_packet0_ = 8;
      cdc_ = {};
      ++attempt_;
      frame_ = 0;
      next_request(now + kResetRecovery);
      start_frame(device, now);
      return;
    case Phase::Enumerating:
    case Phase::Configured:
      if (now >= frame_start_ + kFrame) {
        start_frame(device, frame_start_ + kFrame);
      } else if (parked_ || !transact(device, now)) {
        next_ = frame_start_ + kFrame;
      }
      return;
    case Phase::Detached:
      next_ = kNever;
      look_at_the_cable(now);
      return;
    case Phase::Failed:
      device.bus_idle();  // the port disabled: no frames any more
      next_ = kNever;
      return;
  }
}

void UsbHost::start_frame(board::UsbFunction& device, Picoseconds now) {
  frame_start_ = now;
  frame_ = static_cast<std::uint16_t>((frame_ + 1) & 0x7FF);
  device.start_of_frame(frame_);
  slot_ = kControlPipe;
  frame_busy_ = false;
  next_ = now + kSofTime;
}

// The frame's pipes in turn: control, bulk OUT, bulk IN, notifications.
bool UsbHost::transact(board::UsbFunction& device, Picoseconds now) {
  if (now >= frame_start_ + kFrameRoom) return false;
  while (slot_ < kPipes) {
    std::optional<Made> made;
    switch (slot_) {
      case kControlPipe:
        made = control(device, now);
        break;
      case kOutPipe:
        made = bulk_out(device, now);
        break;
      case kInPipe:
        made = poll_in(device, in_, true, now);
        break;
      case kNotifyPipe:
        if (frame_ % notify_.interval == 0) made = poll_in(device, notify_, false, now);
        break;
      default:
        break;
    }
    if (phase_ == Phase::Failed || phase_ == Phase::Resetting) return true;  // next_ is set
    if (!made) {
      ++slot_;
      continue;
    }
    if (!made->again) ++slot_;
    next_ = now + made->took;
    return true;
  }
  // every pipe was polled in this frame and none moved data
  const bool polled_all = frame_ % notify_.interval == 0;
  const bool sources_ended = take_source_bytes(now);
  if (phase_ == Phase::Configured && !frame_busy_ && polled_all && sources_ended && to_send_.empty()) parked_ = true;
  return false;
}

void UsbHost::next_request(Picoseconds not_before) {
  const auto index = static_cast<std::uint16_t>(cdc_.communication < 0 ? 0 : cdc_.communication);
  switch (request_) {
    case kStepDevicePrefix:
      transfer_ = control_request("GET_DESCRIPTOR (device, 8 bytes) at address 0", 0x80, kGetDescriptor,
                                  kDeviceDescriptor << 8, 0, 8);
      break;
    case kStepAddress:
      transfer_ = control_request("SET_ADDRESS 1", 0x00, kSetAddress, kAddress, 0, 0);
      break;
    case kStepDevice:
      transfer_ = control_request("GET_DESCRIPTOR (device)", 0x80, kGetDescriptor, kDeviceDescriptor << 8, 0, 18);
      break;
    case kStepConfigurationHead:
      transfer_ = control_request("GET_DESCRIPTOR (configuration, 9 bytes)", 0x80, kGetDescriptor,
                                  kConfigurationDescriptor << 8, 0, 9);
      break;
    case kStepConfiguration:
      transfer_ = control_request("GET_DESCRIPTOR (configuration)", 0x80, kGetDescriptor, kConfigurationDescriptor << 8,
                                  0, total_length_);
      break;
    case kStepConfigure:
      transfer_ = control_request("SET_CONFIGURATION " + std::to_string(cdc_.configuration), 0x00, kSetConfiguration,
                                  cdc_.configuration, 0, 0);
      break;
    case kStepLineCoding:
      // 115200 baud, 1 stop bit, no parity, 8 data bits
      transfer_ =
          control_request("SET_LINE_CODING", 0x21, kSetLineCoding, 0, index, 7, {0x00, 0xC2, 0x01, 0x00, 0, 0, 8});
      break;
    case kStepLineState:
      transfer_ = control_request("SET_CONTROL_LINE_STATE (DTR, RTS)", 0x21, kSetControlLineState, 0x0003, index, 0);
      break;
    default:
      transfer_ = {};
      return;
  }
  not_before_ = not_before;
  transfer_.deadline = not_before + kStatusStageLimit;
}

// One transaction of the control transfer under way.
std::optional<UsbHost::Made> UsbHost::control(board::UsbFunction& device, Picoseconds now) {
  ControlTransfer& t = transfer_;
  if (t.stage == ControlTransfer::Stage::Done || now < not_before_) return std::nullopt;
  frame_busy_ = true;
  UsbHandshake handshake;
  Picoseconds took = kRefusedTime;
  const bool data_in = t.stage == ControlTransfer::Stage::Data ? t.device_to_host() : !t.device_to_host();
  if (t.stage == ControlTransfer::Stage::Setup) {
    handshake = device.setup(address_, t.setup);
    took = with_data(8);
    if (handshake == UsbHandshake::Ack) {
      t.errors = 0;
      t.stage = t.has_data_stage() ? ControlTransfer::Stage::Data : ControlTransfer::Stage::Status;
      t.data1 = true;
      t.deadline = now + (t.has_data_stage() ? kDataStageLimit : kStatusStageLimit);
      if (t.device_to_host()) t.data.clear();
      return Made{took, true};
    }
  } else if (data_in) {
    bool data1 = false;
    handshake = device.in(address_, 0, packet_, data1);
    if (handshake == UsbHandshake::Ack) {
      took = with_data(packet_.size());
      t.errors = 0;
      if (t.stage == ControlTransfer::Stage::Status) {
        request_done(now);
        return Made{took, false};
      }
      if (data1 == t.data1) {
        const std::size_t room = t.length() - t.data.size();
        t.data.insert(t.data.end(), packet_.begin(),
                      packet_.begin() + static_cast<long>(std::min(room, packet_.size())));
        t.data1 = !t.data1;
      }
      const bool last = packet_.size() < max_packet0_ || t.data.size() >= t.length();
      t.deadline = now + (last ? kStatusStageLimit : kDataStageLimit);
      if (last) t.stage = ControlTransfer::Stage::Status;
      return Made{took, true};
    }
  } else {
    const bool status = t.stage == ControlTransfer::Stage::Status;
    const std::size_t size = status ? 0 : std::min<std::size_t>(max_packet0_, t.data.size() - t.sent);
    const std::span<const std::uint8_t> chunk(t.data.data() + (status ? 0 : t.sent), size);
    handshake = device.out(address_, 0, status || t.data1, chunk);
    if (handshake == UsbHandshake::Ack) {
      took = with_data(size);
      t.errors = 0;
      if (status) {
        request_done(now);
        return Made{took, false};
      }
      t.sent += size;
      t.data1 = !t.data1;
      const bool last = t.sent >= t.data.size();
      t.deadline = now + (last ? kStatusStageLimit : kDataStageLimit);
      if (last) t.stage = ControlTransfer::Stage::Status;
      return Made{took, true};
    }
  }
  if (handshake == UsbHandshake::Stall) {
    fail("the device answered STALL", now);
  } else if (handshake == UsbHandshake::None) {
    no_answer(now);
    took = kTimeoutTime;
  } else if (now > t.deadline) {
    fail("the device answered NAK past the " +
             board::milliseconds_text(t.stage == ControlTransfer::Stage::Status || !t.has_data_stage()
                                          ? kStatusStageLimit
                                          : kDataStageLimit) +
             " a host allows",
         now);
  }
  return Made{took, false};
}

// Three transactions in a row with no answer fail the transfer; the host
// resets the bus and starts again, up to three times.
void UsbHost::no_answer(Picoseconds now) {
  if (++transfer_.errors < kErrorsPerTransfer) return;
  if (attempt_ < kAttempts) {
    log(now, transfer_.what + ": no answer; bus reset");
    phase_ = Phase::Resetting;
    next_ = now + kResetSignalling;
    return;
  }
  fail("no answer, after " + std::to_string(kAttempts) + " bus resets", now);
}

void UsbHost::fail(const std::string& why, Picoseconds now) {
  failure_ =
      "the device did not enumerate: " + transfer_.what + ": " + why + " (at " + board::milliseconds_text(now) + ")";
  phase_ = Phase::Failed;
  next_ = now + kSuspendAfter;
  transfer_.stage = ControlTransfer::Stage::Done;
  log(now, failure_);
}

void UsbHost::request_done(Picoseconds now) {
  const std::vector<std::uint8_t>& data = transfer_.data;
  Picoseconds next = now;
  switch (request_) {
    case kStepDevicePrefix:
      if (const Decoded prefix = check_device_prefix(data); !prefix.error.empty())
        return fail("wrong descriptor: " + prefix.error, now);
      max_packet0_ = data[7];
      break;
    case kStepAddress:
      address_ = kAddress;
      next += kAddressRecovery;
      log(now, "address " + std::to_string(kAddress));
      break;
    case kStepDevice: {
      const Decoded device = decode_device(data);
      if (!device.error.empty()) return fail("wrong descriptor: " + device.error, now);
      for (const std::string& line : device.lines) log(now, line);
      break;
    }
    case kStepConfigurationHead:
      if (data.size() < 9 || data[1] != kConfigurationDescriptor)
        return fail("wrong descriptor: not 9 bytes of a configuration descriptor", now);
      total_length_ = static_cast<std::uint16_t>(data[2] | (data[3] << 8));
      if (total_length_ < 9) return fail("wrong descriptor: wTotalLength below 9", now);
      break;
    case kStepConfiguration: {
      const Decoded configuration = decode_configuration(data, cdc_);
      for (const std::string& line : configuration.lines) log(now, line);
      if (!configuration.error.empty()) return fail("wrong descriptor: " + configuration.error, now);
      if (!cdc_.complete())
        return fail(
            "no CDC-ACM function: a communication interface with an interrupt IN endpoint and a data "
            "interface with bulk IN and OUT",
            now);
      break;
    }
    case kStepConfigure:
      out_ = {cdc_.out, cdc_.out_max, false, 1};
      in_ = {cdc_.in, cdc_.in_max, false, 1};
      notify_ = {cdc_.notify, cdc_.notify_max, false, cdc_.notify_interval};
      break;
    case kStepLineState: {
      phase_ = Phase::Configured;
      char text[128];
      std::snprintf(text, sizeof text,
                    "configured: CDC-ACM on interface %d, bulk OUT 0x%02X and IN 0x%02X, notifications on 0x%02X; "
                    "115200 8N1, DTR and RTS set",
                    cdc_.communication, cdc_.out, cdc_.in, cdc_.notify);
      log(now, text);
      break;
    }
    default:
      break;
  }
  ++request_;
  next_request(next);
}

bool UsbHost::take_source_bytes(Picoseconds now) {
  for (; source_ < sources_.size(); ++source_) {
    const Source& source = sources_[source_];
    if (now < source.start) return false;
    while (const auto byte = source.bytes->next_byte()) to_send_.push_back(*byte);
    if (!source.bytes->ended()) return false;
  }
  return true;
}

std::optional<UsbHost::Made> UsbHost::bulk_out(board::UsbFunction& device, Picoseconds now) {
  if (phase_ != Phase::Configured) return std::nullopt;
  take_source_bytes(now);
  if (to_send_.empty()) return std::nullopt;
  frame_busy_ = true;
  const std::size_t size = std::min<std::size_t>(out_.max_packet, to_send_.size());
  const std::vector<std::uint8_t> chunk(to_send_.begin(), to_send_.begin() + static_cast<long>(size));
  const UsbHandshake handshake = device.out(address_, out_.endpoint & 0xF, out_.data1, chunk);
  if (handshake != UsbHandshake::Ack) return Made{handshake == UsbHandshake::None ? kTimeoutTime : kRefusedTime, false};
  to_send_.erase(to_send_.begin(), to_send_.begin() + static_cast<long>(size));
  out_.data1 = !out_.data1;
  return Made{with_data(size), !to_send_.empty()};
}

// A full packet may have more behind it: the pipe is polled again in the frame.
std::optional<UsbHost::Made> UsbHost::poll_in(board::UsbFunction& device, Pipe& pipe, bool deliver, Picoseconds now) {
  if (phase_ != Phase::Configured) return std::nullopt;
  bool data1 = false;
  const UsbHandshake handshake = device.in(address_, pipe.endpoint & 0xF, packet_, data1);
  if (handshake != UsbHandshake::Ack) return Made{handshake == UsbHandshake::None ? kTimeoutTime : kRefusedTime, false};
  frame_busy_ = true;
  if (data1 == pipe.data1) {
    pipe.data1 = !pipe.data1;
    if (deliver) {
      const Picoseconds at = now + with_data(packet_.size());
      for (const std::uint8_t byte : packet_)
        for (SerialSink* sink : sinks_) sink->serial_byte(board::kUsbPort, byte, at);
    }
  }
  return Made{with_data(packet_.size()), packet_.size() == pipe.max_packet};
}

std::string UsbHost::progress() const {
  switch (phase_) {
    case Phase::Detached:
      return "the device is detached";
    case Phase::Debouncing:
      return "the host waits out the attach's debounce";
    case Phase::Resetting:
      return "the host resets the bus";
    case Phase::Enumerating:
      return transfer_.what + " under way";
    case Phase::Configured:
    case Phase::Failed:
      break;
  }
  return "";
}

void UsbHost::log(Picoseconds time, const std::string& text) {
  for (UsbLog* log : logs_) log->usb_event(time, text);
}

}  // namespace vistrel::rig
