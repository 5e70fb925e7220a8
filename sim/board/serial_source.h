// What sends the text bytes the serial views are told of: USART1 to USART3 by
// their numbers, and the ITM's stimulus port 0, where firmware prints through
// SWO, as source 0.
#pragma once

#include <cstddef>
#include <string>

namespace vistrel::board {

inline constexpr int kItmPort0 = 0;
inline constexpr std::size_t kSerialSources = 4;  // ITM port 0, USART1 .. USART3

// "USART2", "ITM0": as the frame log and the checks name it.
inline std::string serial_source_name(int source) {
  return source == kItmPort0 ? "ITM0" : "USART" + std::to_string(source);
}

}  // namespace vistrel::board
