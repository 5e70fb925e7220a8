// A file of bytes for a USART's RX, read as the receiver takes them: a small
// buffer refilled, so that any length of input, /dev/zero too, costs the
// same memory. A regular file gives its bytes in order, the same on every
// run. A FIFO, a terminal or another device is read without waiting: a byte
// arrives when the host has it, which no two runs need agree on. "-" is
// standard input, read the same way: a pipe as a FIFO; a terminal as its
// line discipline gives it, a line at a time once Enter is pressed.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "rig/serial_port.h"

namespace vistrel::cli {

class SerialInput : public rig::ByteSource {
 public:
  static constexpr const char* kStandardInput = "-";

  // Throws, naming `option` and `path`, for a directory or a file that
  // cannot be opened or read.
  SerialInput(const std::string& option, const std::string& path);
  ~SerialInput() override;
  SerialInput(const SerialInput&) = delete;
  SerialInput& operator=(const SerialInput&) = delete;

  std::optional<std::uint8_t> next_byte() override;
  bool ended() const override { return ended_ && next_ == filled_; }
  // Why a read during the run failed, naming the option and the file;
  // empty when none did.
  const std::string& error() const { return error_; }

 private:
  void refill();

  const std::string name_;  // "--serial-in FILE", for errors
  int fd_ = -1;
  bool fifo_ = false;  // an end of its data is only the writer gone for now
  bool ended_ = false;
  std::string error_;
  std::array<std::uint8_t, 4096> buffer_{};
  std::size_t next_ = 0, filled_ = 0;
};

}  // namespace vistrel::cli
