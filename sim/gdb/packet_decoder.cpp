/*
 * A state machine fed one byte at a time, so a packet may arrive split over several reads. The
 * checksum is summed while the body comes in and compared once both digits are there. A finished
 * packet yields one Input, and the decoder is then between packets again.
 */
#include "packet_decoder.h"

namespace vistrel::gdb {

namespace {

constexpr char kInterrupt = 0x03;

}  // namespace

std::optional<Input> PacketDecoder::take(char byte) {
  switch (state_) {
    case State::Between:
      if (byte == '$') {
        state_ = State::Body;
        body_.clear();
        oversized_ = false;
        sum_ = 0;
      }
      if (byte == kInterrupt) return Input{Input::Kind::Interrupt, {}};
      if (byte == '+') return Input{Input::Kind::Ack, {}};
      if (byte == '-') return Input{Input::Kind::Nack, {}};
      return std::nullopt;
    case State::Body:
      if (byte == '#') {
        state_ = State::ChecksumHigh;
      } else if (byte == '$') {  // a packet cut short: the new one counts
        body_.clear();
        oversized_ = false;
        sum_ = 0;
      } else {
        // Bytes beyond kPacketSize still count, or an intact oversized packet would look damaged.
        sum_ = static_cast<std::uint8_t>(sum_ + static_cast<std::uint8_t>(byte));
        if (body_.size() < kPacketSize) {
          body_ += byte;
        } else {
          oversized_ = true;
        }
      }
      return std::nullopt;
    case State::ChecksumHigh:
      // For "9a" this stores 0x90, and the second digit makes it 0x9a. A bad digit leaves -1,
      // which no checksum from 0 to 255 equals.
      received_sum_ = hex_digit(byte) < 0 ? -1 : hex_digit(byte) << 4;
      state_ = State::ChecksumLow;
      return std::nullopt;
    case State::ChecksumLow:
      received_sum_ = received_sum_ < 0 || hex_digit(byte) < 0 ? -1 : received_sum_ | hex_digit(byte);
      state_ = State::Between;
      return end_of_packet();
  }
  return std::nullopt;
}

std::optional<Input> PacketDecoder::end_of_packet() {
  // Damage is reported before size, because a garbled packet should be sent again, not refused.
  if (received_sum_ != sum_) return Input{Input::Kind::BadChecksum, {}};
  if (oversized_) return Input{Input::Kind::Oversized, {}};
  return Input{Input::Kind::Packet, std::move(body_)};
}

}  // namespace vistrel::gdb
