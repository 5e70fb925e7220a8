// The input of the frame fuzz target, and of its seeds: frames one after the
// other, each a length byte and that many bytes. A length of 0 is skipped, as
// the frame decoder never hands over a frame without bytes; a frame longer
// than 255 bytes has no place in it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace vistrel::fuzz {

using Bytes = std::vector<std::uint8_t>;

inline std::vector<Bytes> split_frames(const std::uint8_t* data, std::size_t size) {
  std::vector<Bytes> frames;
  for (std::size_t at = 0; at < size;) {
    const std::size_t length = data[at++];
    const std::size_t end = at + length < size ? at + length : size;
    if (end > at) frames.emplace_back(data + at, data + end);
    at = end;
  }
  return frames;
}

inline void append_frame(Bytes& stream, const Bytes& frame) {
  if (frame.empty() || frame.size() > 255) throw std::length_error("a frame of the stream holds 1 to 255 bytes");
  stream.push_back(static_cast<std::uint8_t>(frame.size()));
  stream.insert(stream.end(), frame.begin(), frame.end());
}

}  // namespace vistrel::fuzz
