// What sends the text bytes the serial views are told of: USART1 to USART3 by
// their numbers, the ITM's stimulus port 0, where firmware prints through
// SWO, as source 0, the USB port's CDC-ACM data as source 4, and the reports
// of the controller parts on the buses.
#pragma once

#include <cstddef>
#include <string>

namespace vistrel::board {

inline constexpr int kItmPort0 = 0;
inline constexpr int kUsbPort = 4;
// What the controller parts on I2C1, I2C2, then SPI1, SPI2 report, a line a transaction.
inline constexpr int kI2cSource = 5;
inline constexpr int kSpiSource = 7;
inline constexpr std::size_t kSerialSources = 9;  // ITM port 0, USART1 .. USART3, USB, I2C1, I2C2, SPI1, SPI2

// "USART2", "ITM0", "USB", "I2C1": as the frame log and the checks name it.
inline std::string serial_source_name(int source) {
  if (source >= kSpiSource) return "SPI" + std::to_string(source - kSpiSource + 1);
  if (source >= kI2cSource) return "I2C" + std::to_string(source - kI2cSource + 1);
  if (source == kUsbPort) return "USB";
  return source == kItmPort0 ? "ITM0" : "USART" + std::to_string(source);
}

}  // namespace vistrel::board
