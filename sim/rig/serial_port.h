// The far end of one USART: every byte the firmware transmits goes to the
// sinks with the time its stop bit ended; bytes given to send, then those of
// the sources, arrive on RX back to back, at the line's rate, from when the
// receiver is enabled. A source that has no byte now but has not ended is
// asked again a frame later, and so on while the receiver is on. A source
// given a start keeps the line idle until then: RX is looked at again at
// that time, an event that wakes a core asleep.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "board/board.h"

namespace vistrel::rig {

class SerialSink {
 public:
  virtual ~SerialSink() = default;
  virtual void serial_byte(int usart, std::uint8_t byte, board::Picoseconds time) = 0;
};

// Bytes for a USART's RX, taken one at a time as the receiver is ready.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // The next byte, or nullopt when there is none now.
  virtual std::optional<std::uint8_t> next_byte() = 0;
  // No byte will come any more: the next source may begin.
  virtual bool ended() const = 0;
};

class SerialPort : public board::SerialWire {
 public:
  SerialPort(int usart, const board::Board& board) : usart_(usart), board_(board) {}

  void add_sink(SerialSink& sink) { sinks_.push_back(&sink); }
  void send(const std::vector<std::uint8_t>& bytes) { to_send_.insert(to_send_.end(), bytes.begin(), bytes.end()); }
  // Sources are received one after the other, each once the one before it
  // ended and not before `start`.
  void add_source(ByteSource& source, board::Picoseconds start = 0) { sources_.push_back({&source, start}); }

  void transmitted(std::uint8_t byte, std::uint64_t cycle) override;
  std::optional<std::uint8_t> next_received(std::uint64_t cycle) override;
  // A source not ended, such as a FIFO, or one not yet started may have a
  // byte later though it has none now.
  bool may_receive_later() const override { return source_ < sources_.size(); }
  std::uint64_t idle_until() const override { return idle_until_; }

 private:
  const int usart_;
  const board::Board& board_;
  std::vector<SerialSink*> sinks_;
  std::deque<std::uint8_t> to_send_;
  struct Source {
    ByteSource* bytes;
    board::Picoseconds start;
  };
  std::vector<Source> sources_;
  std::size_t source_ = 0;        // the one received now
  std::uint64_t idle_until_ = 0;  // the cycle the one received now starts at
};

}  // namespace vistrel::rig
