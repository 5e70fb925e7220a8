// What sends the text bytes the serial views are told of: USART1 to USART3 by
// their numbers, the ITM's stimulus port 0, where firmware prints through
// SWO, as source 0, and the USB port's CDC-ACM data as source 4.
#pragma once

#include <cstddef>
#include <string>

namespace vistrel::board {

inline constexpr int kItmPort0 = 0;
inline constexpr int kUsbPort = 4;
inline constexpr std::size_t kSerialSources = 5;  // ITM port 0, USART1 .. USART3, USB

// "USART2", "ITM0", "USB": as the frame log and the checks name it.
inline std::string serial_source_name(int source) {
  if (source == kUsbPort) return "USB";
  return source == kItmPort0 ? "ITM0" : "USART" + std::to_string(source);
}

}  // namespace vistrel::board
