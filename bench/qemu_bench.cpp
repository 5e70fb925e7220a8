/*
 * Times a firmware image on QEMU from the moment it is let run until its program counter is seen
 * at the idle loop. For each iteration a fresh QEMU starts paused, a monitor connection resumes it
 * and asks for the registers again and again, and the process is then ended and collected. The
 * address to wait for is found beforehand by scanning the code of main for a branch to itself.
 */
#include "qemu_bench.h"

#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <regex>
#include <stdexcept>
#include <thread>

#include "process.h"
#include "tool_bench.h"

namespace vistrel::bench {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr std::uint16_t kBranchToSelf = 0xE7FE;  // Thumb "b ."
constexpr auto kConnectTimeout = 10s;
constexpr auto kRunTimeout = 60s;
constexpr auto kPollInterval = 1ms;

// QEMU's human monitor on a UNIX socket: a command, then its output up to
// the next prompt.
class Monitor {
 public:
  Monitor(const std::string& path, Child& qemu) {
    const auto deadline = Clock::now() + kConnectTimeout;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    // QEMU creates the socket some time after it starts, so connecting is retried with a new
    // socket until it succeeds, QEMU exits or the deadline passes.
    for (;;) {
      fd_ = socket(AF_UNIX, SOCK_STREAM, 0);
      if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) break;
      close(fd_);
      if (!qemu.running() || Clock::now() > deadline) throw std::runtime_error("no QEMU monitor at " + path);
      std::this_thread::sleep_for(kPollInterval);
    }
    // Takes in the greeting and first prompt; otherwise the first command would return at that
    // prompt, and each reply would be read one command late.
    read_to_prompt();
  }
  ~Monitor() { close(fd_); }
  Monitor(const Monitor&) = delete;
  Monitor& operator=(const Monitor&) = delete;

  std::string command(const std::string& line) {
    const std::string sent = line + "\n";
    if (write(fd_, sent.data(), sent.size()) != static_cast<ssize_t>(sent.size()))
      throw std::runtime_error("QEMU monitor closed");
    return read_to_prompt();
  }

  std::optional<std::uint32_t> pc() {
    static const std::regex r15("R15=([0-9a-fA-F]{8})");
    const std::string registers = command("info registers");
    std::smatch match;
    // An empty optional compares unequal to any address, so a reply without R15 just leads to
    // another poll.
    if (!std::regex_search(registers, match, r15)) return std::nullopt;
    return static_cast<std::uint32_t>(std::stoul(match[1].str(), nullptr, 16));
  }

 private:
  std::string read_to_prompt() {
    static const std::string prompt = "(qemu) ";
    std::string text;
    char chunk[4096];
    // A read may end in the middle of the prompt, so the tail of all text so far is compared, not
    // the latest chunk.
    while (text.size() < prompt.size() || text.compare(text.size() - prompt.size(), prompt.size(), prompt) != 0) {
      const ssize_t got = read(fd_, chunk, sizeof chunk);
      if (got <= 0) throw std::runtime_error("QEMU monitor closed");
      text.append(chunk, static_cast<std::size_t>(got));
    }
    return text;
  }

  int fd_ = -1;
};

void run_benchmark(benchmark::State& state, const std::string& elf, std::uint32_t idle, const std::string& dir) {
  const std::string socket_path = dir + "/qemu-monitor.sock";
  const std::string err = dir + "/qemu.err";
  for (auto _ : state) {
    std::filesystem::remove(socket_path);
    Child qemu({kQemuProgram, "-M", "stm32vldiscovery", "-kernel", elf, "-nographic", "-S", "-serial", "null",
                "-monitor", "unix:" + socket_path + ",server,nowait"},
               "", err);
    try {
      // The monitor lives inside the try block and the child outside it: the connection closes
      // before QEMU is told to end, and on an error the child's destructor kills it.
      Monitor monitor(socket_path, qemu);
      monitor.command("cont");
      const auto started = Clock::now();
      while (monitor.pc() != idle) {
        if (Clock::now() - started > kRunTimeout) throw std::runtime_error("QEMU did not reach the idle loop");
        std::this_thread::sleep_for(kPollInterval);
      }
      // The time includes up to a poll interval and a monitor round trip after the loop was
      // reached.
      state.SetIterationTime(std::chrono::duration<double>(Clock::now() - started).count());
    } catch (const std::exception& error) {
      state.SkipWithError((error.what() + std::string("; ") + last_line_with(read_text(err), "")).c_str());
      break;
    }
    qemu.terminate();
    qemu.wait();
  }
}

}  // namespace

std::optional<std::uint32_t> idle_loop_address(const board::ElfImage& image) {
  const std::optional<board::Symbol> main = image.symbol("main");
  if (!main) return std::nullopt;
  // A Thumb function's symbol has bit 0 set: 0x08000101 means code at 0x08000100.
  const std::uint32_t begin = main->address & ~1u;
  for (const board::Segment& segment : image.segments()) {
    for (std::uint32_t at = begin; at + 2 <= begin + main->size; at += 2) {
      if (at < segment.address || at + 2 > segment.address + segment.bytes.size()) continue;
      const std::size_t offset = at - segment.address;
      // Thumb code is little-endian, so the bytes FE E7 make 0xE7FE.
      if ((segment.bytes[offset] | segment.bytes[offset + 1] << 8) == kBranchToSelf) return at;
    }
  }
  return std::nullopt;
}

void register_qemu_run(const std::string& name, const std::string& elf, std::uint32_t idle, const std::string& dir,
                       int repetitions) {
  // Captures by value, since the benchmark runs after this function has returned.
  register_single_runs(
      name, [=](benchmark::State& state) { run_benchmark(state, elf, idle, dir); }, repetitions);
}

}  // namespace vistrel::bench
