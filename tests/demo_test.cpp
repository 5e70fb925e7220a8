// The real image from reset: the demonstration screen on the link.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/outside_tools.h"
#include "support/test_rig.h"

namespace vistrel::test {
namespace {

using board::millis;

const std::vector<Bytes> kDemoFrames = {
    {0x00, 0x13, 0xFF},
    {0x00, 0x20, 0x00, 0x00, 0x28, 0x31, 0x36, 0x2A, 0x31, 0x36, 0x20,
     0x20, 0xD6, 0xD0, 0xCE, 0xC4, 0xCF, 0xD4, 0xCA, 0xBE, 0x00},
    {0x00, 0x20, 0x00, 0x11, 0x27, 0x31, 0x32, 0x2A, 0x31, 0x32, 0x20, 0x46, 0x6F,
     0x6E, 0x74, 0x73, 0x20, 0xD6, 0xD0, 0xCE, 0xC4, 0xCF, 0xD4, 0xCA, 0xBE, 0x00},
    {0x00, 0x20, 0x00, 0x1D, 0x28, 0x38, 0x2A, 0x31, 0x36, 0x20, 0x46,
     0x6F, 0x6E, 0x74, 0x73, 0x20, 0x31, 0x32, 0x33, 0x34, 0x41, 0x00},
    {0x00, 0x20, 0x00, 0x2C, 0x25, 0x36, 0x2A, 0x31, 0x32, 0x20, 0x46, 0x6F, 0x6E, 0x74,
     0x73, 0x20, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x41, 0x42, 0x43, 0x44, 0x00},
    {0x00, 0x20, 0x00, 0x37, 0x24, 0x35, 0x2A, 0x37, 0x20, 0x20, 0x46, 0x6F, 0x6E, 0x74,
     0x73, 0x20, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x41, 0x42, 0x43, 0x44, 0x00},
};

TestRig& demo() {
  static TestRig run(VISTREL_ELF);
  return run;
}

std::vector<Bytes> bytes_of(const std::vector<link::Frame>& frames) {
  std::vector<Bytes> bytes;
  for (const link::Frame& frame : frames) bytes.push_back(frame.bytes);
  return bytes;
}

TEST(DemoScreen, SendsTheSixFramesOfTheScreenAndNothingElse) {
  TestRig& run = demo();
  EXPECT_EQ(bytes_of(run.recording().frames), kDemoFrames);
  std::size_t total = 0;
  for (const link::Frame& frame : run.recording().frames) total += frame.bytes.size();
  EXPECT_EQ(total, 126u);
  EXPECT_TRUE(run.recording().faults.empty());
  EXPECT_TRUE(run.board().faults().empty());
}

TEST(DemoScreen, WaitsOneSecondFirstAndIdlesInMainAfterTheFifthLine) {
  TestRig& run = demo();
  ASSERT_EQ(run.recording().frames.size(), 6u);
  EXPECT_GE(run.recording().frames.front().start, millis(1000));
  // before the first frame only I2C_Initial's stop sequence crosses the link
  std::size_t before_first = 0;
  for (const link::LineEvent& e : run.recording().lines) before_first += e.time < millis(1000);
  EXPECT_EQ(before_first, 3u);  // clock rises, data rises, clock falls: data was already low

  EXPECT_EQ(run.boot_end(), rig::RunEnd::Idle);
  auto& board = run.board();
  EXPECT_EQ(board.image().symbol_at(board.pc()), "main");
  // after the last stop condition only the clock falls, into the idle state
  const Picoseconds last_stop = run.recording().frames.back().end;
  std::vector<link::LineEvent> after;
  for (const link::LineEvent& e : run.recording().lines)
    if (e.time > last_stop) after.push_back(e);
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].line, link::Line::Clock);
  EXPECT_FALSE(after[0].level);
}

TEST(DemoScreen, LeavesTheClockTreeAndLinkPinsConfigured) {
  auto& board = demo().board();
  EXPECT_EQ(board.rcc().sysclk_hz(), 72'000'000u);
  EXPECT_EQ(board.rcc().hclk_hz(), 72'000'000u);
  EXPECT_EQ(board.rcc().pclk1_hz(), 36'000'000u);
  EXPECT_EQ(board.rcc().pclk2_hz(), 72'000'000u);
  EXPECT_TRUE(board.ignored_writes().listed().empty());
  EXPECT_EQ(board.flash_interface().latency(), 2u);
  EXPECT_TRUE(board.flash_interface().prefetch_on());
  EXPECT_EQ(board.scb().vtor(), 0x0800'0000u);
  auto& portb = board.port('B');
  EXPECT_EQ(portb.config(11), 0x1u);  // push-pull output, 10 MHz
  EXPECT_EQ(portb.config(10), 0x1u);
  EXPECT_EQ(portb.config(7), 0x8u);      // input with pull ...
  EXPECT_TRUE(portb.odr() & (1u << 7));  // ... up
}

TEST(DemoScreen, TwoRunsGiveTheSameTraceToTheCycle) {
  TestRig again(VISTREL_ELF);
  const auto& first = demo().recording().lines;
  const auto& second = again.recording().lines;
  ASSERT_EQ(first.size(), second.size());
  for (std::size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(first[i].time, second[i].time) << "event " << i;
    EXPECT_EQ(first[i].line, second[i].line) << "event " << i;
    EXPECT_EQ(first[i].level, second[i].level) << "event " << i;
  }
}

TEST(DemoScreen, WithoutTheCrystalTheScreenStillComesAtANinthOfTheSpeed) {
  rig::RigOptions options;
  options.board.hse_starts = false;
  TestRig slow(VISTREL_ELF, options);
  EXPECT_EQ(bytes_of(slow.recording().frames), kDemoFrames);
  EXPECT_TRUE(slow.recording().faults.empty());
  EXPECT_EQ(slow.board().rcc().sysclk_hz(), 8'000'000u);
  // the one-second wait takes nine, and so does every half-period's delay;
  // the instructions between the delays run with no flash wait states at
  // 8 MHz and two at 72, so they take fewer cycles, and a frame a little
  // less than nine times as long
  ASSERT_FALSE(slow.recording().frames.empty());
  EXPECT_GE(slow.recording().frames.front().start, millis(9000));
  const link::Frame& fast_frame = demo().recording().frames.front();
  const link::Frame& slow_frame = slow.recording().frames.front();
  const double ratio =
      static_cast<double>(slow_frame.end - slow_frame.start) / static_cast<double>(fast_frame.end - fast_frame.start);
  EXPECT_LT(ratio, 9.0);
  EXPECT_GT(ratio, 8.8);
}

// The command line end to end: the frame log it writes, and a VCD that a
// logic analyzer program decodes to the same bytes.
TEST(DemoScreen, CommandWritesFrameLogAndVcdThatALogicAnalyzerDecodes) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "vistrel-demo-test";
  std::filesystem::create_directories(dir);
  const std::string vcd = (dir / "link.vcd").string(), frames = (dir / "frames.txt").string();
  const std::string run =
      std::string(VISTREL_SIM) + " run " + VISTREL_ELF + " --vcd " + vcd + " --frames " + frames + " > /dev/null 2>&1";
  ASSERT_EQ(std::system(run.c_str()), 0);

  std::ifstream log(frames);
  std::vector<std::string> lines;
  for (std::string line; std::getline(log, line);) lines.push_back(line);
  // I2C_Initial's stop, then the six frames
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_NE(lines[0].find(" us  link: the firmware released the link: idle, ready for the first frame"),
            std::string::npos)
      << lines[0];
  EXPECT_NE(lines[1].find(" us  00 13 FF"), std::string::npos) << lines[1];

  REQUIRE_TOOL("sigrok-cli");
  const std::string decode =
      "sigrok-cli -I vcd:downsample=100 -i " + vcd + " -P i2c:scl=SCL:sda=SDA -A i2c=address-write:data-write 2>&1";
  FILE* pipe = popen(decode.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::vector<Bytes> decoded;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe)) {
    unsigned value = 0;
    if (std::sscanf(buffer, "i2c-1: Address write: %x", &value) == 1)
      decoded.push_back({});
    else if (std::sscanf(buffer, "i2c-1: Data write: %x", &value) != 1)
      continue;
    ASSERT_FALSE(decoded.empty()) << buffer;
    // the address byte goes out whole; the analyzer shows it as a 7-bit address and a write bit
    decoded.back().push_back(static_cast<std::uint8_t>(decoded.back().empty() ? value << 1 : value));
  }
  EXPECT_EQ(pclose(pipe), 0);
  EXPECT_EQ(decoded, kDemoFrames);
}

}  // namespace
}  // namespace vistrel::test
