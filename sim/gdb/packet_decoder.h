// Reads what the debugger sends, byte by byte: packets "$body#cc", the
// interrupt byte 0x03, and the acknowledgements '+' and '-'. A body longer
// than kPacketSize is not kept; its checksum is still checked.
#pragma once

#include <optional>
#include <string>

#include "packet.h"

namespace vistrel::gdb {

struct Input {
  enum class Kind {
    Packet,       // a body whose checksum matches
    BadChecksum,  // the debugger must send it again
    Oversized,    // whole and intact, but longer than a packet may be
    Interrupt,    // 0x03: halt the running core
    Ack,
    Nack,  // the last reply did not arrive intact
  };
  Kind kind;
  std::string body;
};

class PacketDecoder {
 public:
  // Takes one byte; returns what it completes, if anything.
  std::optional<Input> take(char byte);

 private:
  enum class State {
    Between,       // outside packets: bytes other than '$', 0x03, '+' and '-' are noise
    Body,          // after '$', up to '#'
    ChecksumHigh,  // the first checksum digit
    ChecksumLow,   // the second
  };

  std::optional<Input> end_of_packet();

  State state_ = State::Between;
  std::string body_;
  bool oversized_ = false;
  std::uint8_t sum_ = 0;
  int received_sum_ = 0;  // -1 once a checksum digit is not hex
};

}  // namespace vistrel::gdb
