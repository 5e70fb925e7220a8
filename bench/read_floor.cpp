/*
 * Times opening a file, reading it to the end in fixed blocks and counting its newlines, which
 * gives the decoding benchmarks a lower bound to be compared with.
 */
#include "read_floor.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "report.h"
#include "tool_bench.h"

namespace vistrel::bench {

namespace {

constexpr std::size_t kBuffer = 128 << 10;  // as much as the decoder's reader takes at a time

void read_and_count(benchmark::State& state, const std::string& path) {
  std::vector<char> buffer(kBuffer);
  for (auto _ : state) {
    const auto started = std::chrono::steady_clock::now();
    // Opening is inside the timed part, while the buffer is allocated once, outside it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      state.SkipWithError((path + ": cannot open the file").c_str());
      break;
    }
    std::size_t lines = 0;
    for (ssize_t got; (got = ::read(fd, buffer.data(), buffer.size())) > 0;)
      lines += static_cast<std::size_t>(std::count(buffer.data(), buffer.data() + got, '\n'));
    ::close(fd);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    state.SetLabel(std::to_string(lines) + " lines");
  }
}

}  // namespace

void register_read_floor(const std::string& path, int repetitions) {
  // The path is copied into the callback, because the benchmark runs after this function has
  // returned.
  register_single_runs(
      names::kReadFloor, [path](benchmark::State& state) { read_and_count(state, path); }, repetitions);
}

}  // namespace vistrel::bench
