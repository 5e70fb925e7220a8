// Images that print through SWO as an ITM_SendChar retarget does, run by
// vistrel-sim: what stimulus port 0 sends in the frame log, --swo-text and
// the serial checks, every packet in --swo byte for byte, and the enables and
// privilege that keep a write from going out.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/command.h"
#include "support/test_rig.h"

namespace vistrel::test {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

constexpr const char* kText = "swo up\r\nvalue follows\n";

// Each byte of `text` as a one-byte packet on port 0: header 0x01, the byte.
std::string port0_packets(const std::string& text) {
  std::string packets;
  for (const char c : text) packets += std::string("\x01") + c;
  return packets;
}

// 0x12345678 on port 1 (header 0x0B: port 1, four bytes), 0xBEEF on port 2
// (0x12: port 2, two bytes), least significant byte first.
const std::string kWordAndHalfword("\x0B\x78\x56\x34\x12\x12\xEF\xBE", 8);

// The packets each image sends, and the text of port 0, the same in the
// fast mode and with --exact.
TEST(Swo, ThePacketsAndTextEachImageSends) {
  struct Case {
    const char* name;
    std::string swo;
    std::string text;
  };
  const fs::path& dir = process_directory("swo-images");
  for (const Case& c : {
           Case{"print", port0_packets(kText) + kWordAndHalfword, kText},
           Case{"no_ter", kWordAndHalfword, ""},  // port 0's bytes, its TER bit clear, lost
           Case{"no_trcena", "", ""},             // nothing at all without DEMCR.TRCENA
           // the unprivileged writes to ports 0 and 1 lost, the one to port 8 sent
           Case{"privilege", port0_packets(kText) + kWordAndHalfword + "\x41\x42", kText},
       }) {
    SCOPED_TRACE(c.name);
    for (const std::string mode : {"fast", "exact"}) {
      SCOPED_TRACE(mode);
      const std::string out = (dir / (std::string(c.name) + "-" + mode)).string();
      const CommandResult run =
          run_sim("run " + test_image(std::string("Swo_") + c.name) + " --no-module --frames " + out + ".log --swo " +
                  out + ".swo --swo-text " + out + ".txt" + (mode == "exact" ? " --exact" : ""));
      ASSERT_EQ(run.status, 0) << run.errors;
      EXPECT_EQ(read_file(out + ".swo"), c.swo);
      EXPECT_EQ(read_file(out + ".txt"), c.text);
      const std::string log = read_file(out + ".log");
      EXPECT_EQ(log.find("ITM0: swo up") != std::string::npos, !c.text.empty()) << log;
      EXPECT_EQ(log.find("ITM0: value follows") != std::string::npos, !c.text.empty()) << log;
    }
    const std::string fast = (dir / (std::string(c.name) + "-fast")).string();
    const std::string exact = (dir / (std::string(c.name) + "-exact")).string();
    EXPECT_EQ(read_file(fast + ".log"), read_file(exact + ".log")) << "the times of the lines";
  }
}

// Port 0 is a source of the serial checks as a USART is; the privilege rule
// shows among the ignored writes; a bad --swo or --swo-text is named.
TEST(Swo, TheSerialChecksAndTheOptionsOnPortZero) {
  const fs::path& dir = process_directory("swo-checks");
  fs::create_directories(dir / "a directory");
  const std::string print = test_image("Swo_print");
  expect_command_cases(
      {
          {"a text across lines",
           "run " + print + " --no-module --expect-serial \"$(printf 'swo up\\r\\nvalue')\"",
           0,
           {"ITM0: swo up"}},
          {"a text port 0 never sends",
           "run " + test_image("Swo_no_ter") + " --no-module --expect-serial swo",
           4,
           {"--expect-serial 'swo' was not sent; of the 0 bytes sent, none"}},
          {"a forbidden text",
           "run " + print + " --no-module --fail-serial follows",
           4,
           {"--fail-serial 'follows' was sent on ITM0 at"}},
          {"what port 0 sent, shown when the text is not",
           "run " + print + " --no-module --expect-serial down",
           4,
           {"of the 22 bytes sent, ITM0 sent 'swo up\\x0D\\x0Avalue follows\\x0A'"}},
          {"unprivileged writes",
           "run " + test_image("Swo_privilege") + " --no-module --report-ignored-writes",
           0,
           {"0x00000075 to ITM+0x00: unprivileged write to stimulus port 0, which TPR makes privileged",
            "0xDEADBEEF to ITM+0x04: unprivileged write to stimulus port 1, which TPR makes privileged"}},
          {"--swo on a directory",
           "run " + print + " --no-module --swo 'a directory'",
           2,
           {"--swo a directory: cannot write the file: it is a directory"}},
          {"--swo-text in a missing directory",
           "run " + print + " --no-module --swo-text missing/text.txt",
           2,
           {"--swo-text missing/text.txt: cannot write the file: No such file or directory"}},
          {"--swo and --swo-text one file",
           "run " + print + " --no-module --swo same --swo-text same",
           2,
           {"--swo same", "--swo-text same"}},
      },
      dir);
  EXPECT_FALSE(fs::exists(dir / "same")) << "a refused run writes nothing";
}

}  // namespace
}  // namespace vistrel::test
