#include "usb_descriptors.h"

#include <cstdio>

namespace vistrel::rig {

namespace {

constexpr std::uint8_t kDevice = 1, kConfiguration = 2, kInterface = 4, kEndpoint = 5;
constexpr std::uint8_t kCommunicationClass = 0x02, kAcmSubclass = 0x02, kDataClass = 0x0A;
constexpr std::uint8_t kBulk = 2, kInterrupt = 3;

template <typename... Values>
std::string printed(const char* format, Values... values) {
  char text[160];
  std::snprintf(text, sizeof text, format, values...);
  return text;
}

std::uint16_t word_at(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

std::string bcd(std::uint16_t value) { return printed("%x.%02x", value >> 8, value & 0xFF); }

const char* transfer_type(std::uint8_t attributes) {
  static const char* const kTypes[] = {"control", "isochronous", "bulk", "interrupt"};
  return kTypes[attributes & 3];
}

bool valid_max_packet0(std::uint8_t size) { return size == 8 || size == 16 || size == 32 || size == 64; }

}  // namespace

Decoded check_device_prefix(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 8) return {printed("%zu bytes came where 8 were asked for", bytes.size()), {}};
  if (bytes[1] != kDevice) return {printed("bDescriptorType is %u, not 1 (device)", bytes[1]), {}};
  if (!valid_max_packet0(bytes[7]))
    return {printed("bMaxPacketSize0 is %u: a full-speed device has 8, 16, 32 or 64", bytes[7]), {}};
  return {};
}

Decoded decode_device(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 18 || bytes[0] != 18)
    return {printed("the device descriptor has %zu bytes and bLength %u, not 18", bytes.size(),
                    bytes.empty() ? 0u : bytes[0]),
            {}};
  if (Decoded prefix = check_device_prefix(bytes); !prefix.error.empty()) return prefix;
  if (bytes[17] == 0) return {"bNumConfigurations is 0", {}};
  return {"",
          {printed("device descriptor: USB %s, class 0x%02X subclass 0x%02X protocol 0x%02X, EP0 %u bytes",
                   bcd(word_at(bytes, 2)).c_str(), bytes[4], bytes[5], bytes[6], bytes[7]),
           printed("  vendor 0x%04X product 0x%04X release %s, strings %u/%u/%u, %u configuration%s", word_at(bytes, 8),
                   word_at(bytes, 10), bcd(word_at(bytes, 12)).c_str(), bytes[14], bytes[15], bytes[16], bytes[17],
                   bytes[17] == 1 ? "" : "s")}};
}

// Each descriptor in turn by its bLength; an interface's endpoints belong to
// the interface descriptor before them.
Decoded decode_configuration(std::span<const std::uint8_t> bytes, CdcInterfaces& cdc) {
  if (bytes.size() < 9 || bytes[0] != 9 || bytes[1] != kConfiguration)
    return {"the configuration descriptor does not begin with a 9-byte descriptor of type 2", {}};
  if (word_at(bytes, 2) != bytes.size())
    return {printed("wTotalLength is %u but %zu bytes came", word_at(bytes, 2), bytes.size()), {}};
  Decoded decoded;
  cdc.configuration = bytes[5];
  decoded.lines.push_back(printed("configuration %u: %u interface%s, attributes 0x%02X, %u mA", bytes[5], bytes[4],
                                  bytes[4] == 1 ? "" : "s", bytes[7], 2u * bytes[8]));
  int interface_class = -1;  // the class of the interface the endpoints that follow belong to
  for (std::size_t at = 9; at < bytes.size();) {
    const std::uint8_t length = bytes[at];
    if (length < 2 || at + length > bytes.size())
      return {printed("the descriptor at byte %zu has bLength %u, which runs past the configuration", at, length), {}};
    const std::span<const std::uint8_t> d = bytes.subspan(at, length);
    if (d[1] == kInterface && length >= 9) {
      const int interface_number = d[2], interface_subclass = d[6];
      interface_class = d[5];
      const char* kind = interface_class == kCommunicationClass && interface_subclass == kAcmSubclass
                             ? " (CDC-ACM communication)"
                         : interface_class == kDataClass ? " (CDC data)"
                                                         : "";
      decoded.lines.push_back(printed("  interface %u: class 0x%02X subclass 0x%02X protocol 0x%02X%s, %u endpoint%s",
                                      d[2], d[5], d[6], d[7], kind, d[4], d[4] == 1 ? "" : "s"));
      if (interface_class == kCommunicationClass && interface_subclass == kAcmSubclass && cdc.communication < 0)
        cdc.communication = interface_number;
    } else if (d[1] == kEndpoint && length >= 7) {
      const std::uint8_t address = d[2], attributes = d[3];
      const std::uint16_t max = word_at(d, 4) & 0x7FF;
      const bool in = (address & 0x80) != 0;
      std::string line =
          printed("    endpoint 0x%02X: %s %s, %u bytes", address, transfer_type(attributes), in ? "IN" : "OUT", max);
      if ((attributes & 3) == kInterrupt) line += printed(", every %u ms", d[6]);
      decoded.lines.push_back(line);
      if (max == 0 || max > 64)
        return {printed("endpoint 0x%02X has wMaxPacketSize %u: a full-speed one has 1 to 64", address, max), {}};
      if (interface_class == kCommunicationClass && (attributes & 3) == kInterrupt && in) {
        cdc.notify = address;
        cdc.notify_max = max;
        cdc.notify_interval = d[6] ? d[6] : 1;
      } else if (interface_class == kDataClass && (attributes & 3) == kBulk) {
        (in ? cdc.in : cdc.out) = address;
        (in ? cdc.in_max : cdc.out_max) = max;
      }
    }
    at += length;
  }
  return decoded;
}

}  // namespace vistrel::rig
