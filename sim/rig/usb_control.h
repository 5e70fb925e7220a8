// A control transfer as the host makes it: the SETUP stage's eight bytes,
// the data stage in the direction bmRequestType gives, and the status stage
// the other way; and the standard and CDC class requests the host makes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "board/time.h"

namespace vistrel::rig {

struct ControlTransfer {
  enum class Stage { Setup, Data, Status, Done };

  std::string what;  // "GET_DESCRIPTOR (device)": as the log and a failure name it
  std::array<std::uint8_t, 8> setup{};
  std::vector<std::uint8_t> data;  // to send, or as received
  Stage stage = Stage::Done;
  bool data1 = true;                // the next data packet's PID
  std::size_t sent = 0;             // bytes of an OUT data stage acknowledged
  board::Picoseconds deadline = 0;  // for the stage under way
  int errors = 0;                   // transactions in a row with no answer

  bool device_to_host() const { return (setup[0] & 0x80) != 0; }
  std::uint16_t length() const { return static_cast<std::uint16_t>(setup[6] | (setup[7] << 8)); }
  bool has_data_stage() const { return length() != 0; }
};

ControlTransfer control_request(std::string what, std::uint8_t request_type, std::uint8_t request, std::uint16_t value,
                                std::uint16_t index, std::uint16_t length, std::vector<std::uint8_t> data = {});

// bRequest and wValue's descriptor types, as the host uses them.
inline constexpr std::uint8_t kGetDescriptor = 6, kSetAddress = 5, kSetConfiguration = 9;
inline constexpr std::uint8_t kSetLineCoding = 0x20, kSetControlLineState = 0x22;
inline constexpr std::uint8_t kDeviceDescriptor = 1, kConfigurationDescriptor = 2;

}  // namespace vistrel::rig
