// What every reader of a recorded capture of the link shares: its error, the
// choice of the clock, data and BUSY signals among the capture's own by
// name, and what it says about the capture once read. Each reader streams
// the levels of the link lines to a LineSink as line events in time order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "line.h"

namespace vistrel::link {

// A capture that cannot be read; the message names the file.
class CaptureError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Which signals are the link's. An empty name picks the first signal named
// after the usual names of that line, in any letter case.
struct LinkSignals {
  std::string clock;
  std::string data;
  std::string busy;
};

// Built before main, where running out of memory ends the program either way.
// NOLINTBEGIN(cert-err58-cpp)
inline const std::vector<std::string> kClockNames = {"SCL", "CLK", "CLOCK", "SCK"};
inline const std::vector<std::string> kDataNames = {"SDA", "DAT", "DATA", "DIO"};
inline const std::vector<std::string> kBusyNames = {"BUSY"};
// NOLINTEND(cert-err58-cpp)

// How many samples a reader takes before it refuses the capture: a session
// or export whose samples far outnumber its bytes on disk is a decompression
// bomb or no capture at all. Without max_samples the budget is
// kSamplesPerByte for each byte of the file, and at least kMinSampleBudget.
inline constexpr std::uint64_t kSamplesPerByte = 4096;  // deflate packs at most about 1032 bytes into one
inline constexpr std::uint64_t kMinSampleBudget = std::uint64_t{1} << 26;
inline constexpr std::uint64_t kProgressSamples = std::uint64_t{1} << 20;  // samples between progress reports

struct SampleBudget {
  std::uint64_t max_samples = 0;                        // 0: from the file's size
  std::function<void(std::uint64_t samples)> progress;  // if set, called every kProgressSamples samples
};

// The samples a reader has taken, against the budget; throws CaptureError
// naming the file and the budget once they are more.
class SampleCount {
 public:
  SampleCount(const std::string& path, const SampleBudget& budget);
  void add(std::uint64_t samples);

 private:
  std::string path_;
  const SampleBudget& budget_;
  std::uint64_t limit_;
  std::uint64_t file_size_ = 0;
  std::uint64_t taken_ = 0;
  std::uint64_t next_report_ = kProgressSamples;
};

struct CaptureSummary {
  std::string clock, data, busy;  // the names found, as printable text; busy empty when the capture has none
  Picoseconds end = 0;            // where the capture ends
};

bool same_letters(std::string_view a, std::string_view b);  // equal in any letter case

// The first of `count` signals that answers to the wanted name, or when none
// is wanted, to the first of the usual names that one answers to.
template <typename AnswersTo>
std::optional<std::size_t> choose_signal(std::size_t count, const std::string& wanted,
                                         const std::vector<std::string>& usual, AnswersTo answers_to) {
  for (const std::string& name : wanted.empty() ? usual : std::vector<std::string>{wanted})
    for (std::size_t i = 0; i < count; ++i)
      if (answers_to(i, name)) return i;
  return std::nullopt;
}

// "FILE: no clock signal (SCL, CLK) among: a, b, ...", listing the first few
// of the `count` signals as `shown` gives them.
CaptureError no_signal(const std::string& file, std::string_view role, const std::string& wanted, std::size_t count,
                       const std::function<std::string(std::size_t)>& shown);

// The link's lines among channels known by plain names (no scopes), as
// indexes into `names`.
struct LinkChannels {
  std::size_t clock = 0;
  std::size_t data = 0;
  std::optional<std::size_t> busy;
};

// Throws CaptureError naming `file` when a line has no channel, or two lines
// would be one channel.
LinkChannels choose_channels(const std::string& file, const std::vector<std::string>& names,
                             const LinkSignals& signals);

}  // namespace vistrel::link
