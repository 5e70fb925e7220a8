#include "can_frame.h"

#include <vector>

namespace vistrel::board {

namespace {

constexpr std::uint16_t kCrc15Polynomial = 0x4599;
constexpr int kTrailerBits = 1 + 2 + 7;  // CRC delimiter, ACK slot and delimiter, end of frame

void push(std::vector<bool>& bits, std::uint32_t value, int count) {
  for (int i = count - 1; i >= 0; --i) bits.push_back(((value >> i) & 1u) != 0);
}

std::uint16_t crc15(const std::vector<bool>& bits) {
  std::uint16_t crc = 0;
  for (const bool bit : bits) {
    const bool top = ((crc >> 14) & 1u) != bit;
    crc = static_cast<std::uint16_t>((crc << 1) & 0x7FFF);
    if (top) crc ^= kCrc15Polynomial;
  }
  return crc;
}

}  // namespace

// Start of frame to the CRC, as the transmitter sends them: after five equal
// bits in a row it inserts one of the other level, which counts towards the
// next run.
int can_frame_bits(const CanFrame& frame) {
  std::vector<bool> bits;
  bits.push_back(false);  // SOF
  if (frame.extended) {
    push(bits, frame.id >> 18, 11);
    push(bits, 3, 2);  // SRR and IDE, recessive
    push(bits, frame.id & 0x3FFFF, 18);
    push(bits, frame.remote ? 1 : 0, 1);
    push(bits, 0, 2);  // r1, r0
  } else {
    push(bits, frame.id, 11);
    push(bits, frame.remote ? 1 : 0, 1);
    push(bits, 0, 2);  // IDE, r0
  }
  push(bits, frame.dlc, 4);
  const int bytes = frame.remote ? 0 : (frame.dlc > 8 ? 8 : frame.dlc);
  for (int i = 0; i < bytes; ++i) push(bits, frame.data[static_cast<std::size_t>(i)], 8);
  push(bits, crc15(bits), 15);
  int stuffed = 0, run = 0;
  bool last = true;
  for (const bool bit : bits) {
    run = bit == last ? run + 1 : 1;
    last = bit;
    if (run == 5) {
      ++stuffed;
      last = !bit;
      run = 1;
    }
  }
  return static_cast<int>(bits.size()) + stuffed + kTrailerBits;
}

}  // namespace vistrel::board
