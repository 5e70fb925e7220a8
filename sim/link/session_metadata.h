// The metadata of a sigrok session archive: an INI-like text with a
// [device N] section that names the file prefix of the logic samples, the
// sample rate, the bytes of one sample and the name of each probe (probe N is
// bit N - 1 of a sample).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vistrel::link {

inline constexpr unsigned kMaxUnitSize = 8;                         // bytes a sample: 64 probes
inline constexpr std::uint64_t kMaxSampleRate = 1'000'000'000'000;  // 1 THz: a sample a picosecond

struct Probe {
  unsigned bit;
  std::string name;
};

struct SessionMetadata {
  std::string capture_file;       // the samples are in capture_file-1, capture_file-2, ...
  std::uint64_t sample_rate = 0;  // samples a second
  unsigned unit_size = 0;         // bytes a sample
  std::vector<Probe> probes;      // the named ones, by bit
};

// Reads the first device that has logic samples. Throws CaptureError naming
// `archive` and the line for what it cannot take: no such device, a sample
// rate that is not a whole number of hertz from 1 Hz to 1 THz, a unit size
// that is not 1 to 8 bytes, more probes than a sample has bits.
SessionMetadata parse_session_metadata(std::string_view text, const std::string& archive);

}  // namespace vistrel::link
