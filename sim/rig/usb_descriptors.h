// The device and configuration descriptors as the host reads them: checked,
// decoded into lines for the run's log, and searched for a CDC-ACM
// function: a communication interface with its notification endpoint and a
// data interface with a bulk IN and a bulk OUT endpoint.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vistrel::rig {

struct Decoded {
  std::string error;  // what is wrong with the descriptor; empty when nothing
  std::vector<std::string> lines;
};

struct CdcInterfaces {
  std::uint8_t configuration = 0;            // bConfigurationValue
  int communication = -1;                    // bInterfaceNumber, -1 when none was found
  std::uint8_t notify = 0, in = 0, out = 0;  // endpoint addresses, 0 when none
  std::uint16_t notify_max = 0, in_max = 0, out_max = 0;
  std::uint8_t notify_interval = 1;
  bool complete() const { return communication >= 0 && notify && in && out; }
};

// The first eight bytes of the device descriptor, read at address 0 for
// bMaxPacketSize0.
Decoded check_device_prefix(std::span<const std::uint8_t> bytes);
Decoded decode_device(std::span<const std::uint8_t> bytes);
// The whole configuration descriptor, its interfaces and endpoints.
Decoded decode_configuration(std::span<const std::uint8_t> bytes, CdcInterfaces& cdc);

}  // namespace vistrel::rig
