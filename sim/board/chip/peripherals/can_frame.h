// A CAN 2.0 data or remote frame, standard (11-bit) or extended (29-bit)
// identifier, and how many bits it takes on the bus.
#pragma once

#include <array>
#include <cstdint>

namespace vistrel::board {

struct CanFrame {
  std::uint32_t id = 0;  // 11 bits, or 29 when extended
  bool extended = false;
  bool remote = false;
  std::uint8_t dlc = 0;  // 0-8; a remote frame carries none of its data
  std::array<std::uint8_t, 8> data{};

  bool operator==(const CanFrame&) const = default;
};

// The bits from start of frame to the end of the end-of-frame field: the
// stuff bits the frame's own bits and CRC call for included, the
// intermission after it not.
int can_frame_bits(const CanFrame& frame);

// A bus has 3 recessive bits of intermission between frames.
inline constexpr int kCanIntermissionBits = 3;

}  // namespace vistrel::board
