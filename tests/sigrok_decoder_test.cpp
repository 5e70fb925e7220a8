// The logic analyzer program's decoder of the link (decoders/vistrel, stacked
// on its own i2c decoder), run by sigrok-cli on recorded waveforms: one
// annotation per frame that this project's frame decoder finds, spanning the
// frame and naming the driver function that sends it, with its parameters;
// and the live page's notes of the frames, which name them in the same words.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

#include "link/frame_decoder.h"
#include "link/vcd_reader.h"
#include "link/vcd_writer.h"
#include "module/command_text.h"
#include "support/command.h"
#include "support/outside_tools.h"
#include "support/test_rig.h"
#include "support/waveform.h"

namespace vistrel::test {
namespace {

using board::millis;

// sigrok-cli reads the nanosecond VCD at a tenth of a microsecond a sample:
// a hundredth of the samples, five hundred to a half-period.
constexpr Picoseconds kSample = board::kPicosPerMicro / 10;

struct Annotation {
  std::uint64_t start = 0, end = 0;  // samples
  std::string text;
};

struct Decoded {
  int status = -1;
  std::vector<Annotation> annotations;
};

// sigrok-cli with the decoder of this tree on `vcd`: the annotations of one
// row (commands, text, problems), with their first and last sample.
Decoded sigrok(const std::filesystem::path& vcd, const std::string& row, const std::string& options = "") {
  const std::string line = "SIGROKDECODE_DIR='" VISTREL_SIGROK_DECODERS "' sigrok-cli -I vcd:downsample=100 -i '" +
                           vcd.string() + "' -P i2c:scl=SCL:sda=SDA,vistrel" + options + " -A vistrel=" + row +
                           " --protocol-decoder-samplenum 2>&1";
  Decoded decoded;
  FILE* pipe = popen(line.c_str(), "r");
  if (!pipe) return decoded;
  char buffer[1024];
  while (std::fgets(buffer, sizeof buffer, pipe)) {
    unsigned long long start = 0, end = 0;
    int text = 0;
    std::string got(buffer);
    if (!got.empty() && got.back() == '\n') got.pop_back();
    if (std::sscanf(buffer, "%llu-%llu vistrel-1: %n", &start, &end, &text) == 2 && text > 0)
      decoded.annotations.push_back({start, end, got.substr(static_cast<std::size_t>(text))});
    else
      decoded.annotations.push_back({0, 0, "(not an annotation) " + got});
  }
  const int status = pclose(pipe);
  decoded.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return decoded;
}

std::vector<Annotation> annotations(const std::filesystem::path& vcd, const std::string& row,
                                    const std::string& options = "") {
  Decoded decoded = sigrok(vcd, row, options);
  EXPECT_EQ(decoded.status, 0) << row;
  return decoded.annotations;
}

std::vector<std::string> texts(const std::vector<Annotation>& annotations) {
  std::vector<std::string> texts;
  for (const Annotation& a : annotations) texts.push_back(a.text);
  return texts;
}

// One annotation per frame, from the frame's start condition to its stop
// condition (to the sample), naming what `expected` says.
void expect_one_per_frame(const std::vector<Annotation>& got, const std::vector<link::Frame>& frames,
                          const std::vector<std::string>& expected) {
  ASSERT_EQ(frames.size(), expected.size());
  ASSERT_EQ(got.size(), frames.size()) << testing::PrintToString(texts(got));
  for (std::size_t i = 0; i < frames.size(); ++i) {
    SCOPED_TRACE(link::hex_bytes(frames[i].bytes));
    EXPECT_EQ(got[i].text, expected[i]);
    EXPECT_NEAR(static_cast<double>(got[i].start), static_cast<double>(frames[i].start / kSample), 1.0);
    EXPECT_NEAR(static_cast<double>(got[i].end), static_cast<double>(frames[i].end / kSample), 1.0);
  }
}

// The frames this project's own decoder finds in a VCD.
std::vector<link::Frame> frames_in(const std::filesystem::path& vcd) {
  Recording recording;
  link::FrameDecoder decoder(recording);
  const link::VcdSummary summary = link::read_vcd(vcd.string(), {}, decoder);
  decoder.finish(summary.end);
  return recording.frames;
}

class SigrokDecoder : public testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_TOOL("sigrok-cli");
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path path(const std::string& name) const { return dir_ / name; }

 private:
  // one directory per process: test runs side by side never share a file
  std::filesystem::path dir_ =
      std::filesystem::temp_directory_path() / ("vistrel-sigrok-test-" + std::to_string(::getpid()));
};

TEST_F(SigrokDecoder, NamesEveryFrameOfTheDemonstration) {
  const auto vcd = path("demo.vcd");
  ASSERT_EQ(run_sim("run " VISTREL_ELF " --vcd " + vcd.string()).status, 0);
  const std::vector<link::Frame> frames = frames_in(vcd);
  expect_one_per_frame(annotations(vcd, "commands"), frames,
                       {
                           "brightness n=255",
                           R"(print_string_16_xy x=0 y=0 "16*16  中文显示")",
                           R"(print_string_12_xy x=0 y=17 "12*12 Fonts 中文显示")",
                           R"(print_string_16_xy x=0 y=29 "8*16 Fonts 1234A")",
                           R"(print_string_6x12_xy x=0 y=44 "6*12 Fonts 123456ABCD")",
                           R"(print_string_5x7_xy x=0 y=55 "5*7  Fonts 123456ABCD")",
                       });
  EXPECT_EQ(texts(annotations(vcd, "text")),
            (std::vector<std::string>{"16*16  中文显示", "12*12 Fonts 中文显示", "8*16 Fonts 1234A",
                                      "6*12 Fonts 123456ABCD", "5*7  Fonts 123456ABCD"}));
  EXPECT_TRUE(annotations(vcd, "problems").empty());

  // for a module at another address every frame is someone else's
  expect_one_per_frame(
      annotations(vcd, "problems", ":address=1"), frames,
      std::vector<std::string>(frames.size(), "frame for module address 0, not 1: the module ignores it"));
}

// A driver call from the test image and the annotation of its frame. A call
// with `text` gets it placed in RAM (with its terminator) as its last argument.
struct Call {
  const char* function;
  std::vector<std::uint32_t> args;
  std::string annotation;
  const char* text = nullptr;
};

// Every command function of the driver, its figures and bitmaps first. The
// text holds GB2312 pairs, escapes, bytes that are no character and a pair
// that encodes nothing; numbers go out as their text twin's digits.
const char kOddText[] =
    "\xD6\xD0\xCE\xC4"
    "A\"\\\r\n\x01\x80 \xAA\xA1";
const char kOddShown[] = R"(中文A\"\\\r\n\x01\x80 \xAA\xA1)";

const std::vector<Call> kEveryCommand = {
    {"draw_rectangle", {0, 127, 63, 0, 0}, "draw_rectangle x1=127 y1=63 x2=0 y2=0"},
    {"draw_pixel", {0, 3, 4}, "draw_pixel x=3 y=4"},
    {"delete_pixel", {0, 5, 6}, "delete_pixel x=5 y=6"},
    {"draw_line", {0, 2, 60, 40, 34}, "draw_line x1=2 y1=60 x2=40 y2=34"},
    {"delete_line", {0, 2, 34, 20, 46}, "delete_line x1=2 y1=34 x2=20 y2=46"},
    {"delete_rectangle", {0, 44, 34, 60, 44}, "delete_rectangle x1=44 y1=34 x2=60 y2=44"},
    {"draw_fill_rectangle", {0, 64, 34, 84, 60}, "draw_fill_rectangle x1=64 y1=34 x2=84 y2=60"},
    {"delete_fill_rectangle", {0, 68, 38, 80, 56}, "delete_fill_rectangle x1=68 y1=38 x2=80 y2=56"},
    {"draw_circle", {0, 100, 46, 12}, "draw_circle x=100 y=46 r=12"},
    {"delete_circle", {0, 100, 46, 6}, "delete_circle x=100 y=46 r=6"},
    {"draw_fill_circle", {0, 101, 47, 8}, "draw_fill_circle x=101 y=47 r=8"},
    {"delete_fill_circle", {0, 102, 48, 4}, "delete_fill_circle x=102 y=48 r=4"},
    {"inversely_area", {0, 38, 11, 66, 28}, "inversely_area x1=38 y1=11 x2=66 y2=28"},
    {"display_bmp", {0, 0x12345}, "display_bmp n=9029"},  // the low 16 bits
    {"display_bmp_block", {0, 513, 8, 9, 104, 4, 16, 12}, "display_bmp_block n=513 px=8 py=9 x=104 y=4 w=16 h=12"},
    {"reset", {0}, "reset"},
    {"clear", {0}, "clear"},
    {"display_off", {0}, "display_off"},
    {"display_on", {0}, "display_on"},
    {"brightness", {0, 128}, "brightness n=128"},
    {"cursor", {0, 5, 6}, "cursor x=5 y=6"},
    {"spacing", {0, 1, 2}, "spacing xs=1 ys=2"},
    {"cursor_p", {0, 7, 8}, "cursor_p x=7 y=8"},
    {"x_spacing_p", {0, 3}, "x_spacing_p xs=3"},
    {"print_string_5x7", {0}, R"(print_string_5x7 "5x7")", "5x7"},
    {"print_string_5x7_xy", {0, 1, 2}, R"(print_string_5x7_xy x=1 y=2 "5x7")", "5x7"},
    {"print_string_5x7_P", {0}, R"(print_string_5x7_P "P")", "P"},
    {"print_string_5x7_xy_P", {0, 3, 4}, R"(print_string_5x7_xy_P x=3 y=4 "P")", "P"},
    {"print_string_6x12", {0}, R"(print_string_6x12 "")", ""},
    {"print_string_6x12_xy", {0, 5, 6}, R"(print_string_6x12_xy x=5 y=6 "6x12")", "6x12"},
    {"print_string_8x16", {0}, R"(print_string_8x16 "8x16")", "8x16"},
    {"print_string_8x16_xy", {0, 7, 8}, R"(print_string_8x16_xy x=7 y=8 "8x16")", "8x16"},
    {"print_string_8x16_p", {0}, R"(print_string_8x16_p "p")", "p"},
    {"print_string_8x16_xy_p", {0, 9, 10}, R"(print_string_8x16_xy_p x=9 y=10 "p")", "p"},
    {"print_string_12", {0}, R"(print_string_12 "12")", "12"},
    {"print_string_12_xy", {0, 11, 12}, R"(print_string_12_xy x=11 y=12 "12")", "12"},
    {"print_string_16", {0}, R"(print_string_16 "16")", "16"},
    {"print_string_16_xy", {0, 13, 14}, std::string("print_string_16_xy x=13 y=14 \"") + kOddShown + "\"", kOddText},
    {"print_string_16_p", {0}, R"(print_string_16_p "16p")", "16p"},
    {"print_string_16_xy_p", {0, 15, 16}, R"(print_string_16_xy_p x=15 y=16 "16p")", "16p"},
    {"print_U32_5x7", {0, 4294967295u}, R"(print_string_5x7 "4294967295")"},
    {"print_U32_5x7_xy", {0, 1, 2, 0}, R"(print_string_5x7_xy x=1 y=2 "0")"},
    {"print_U32_5x7_P", {0, 7}, R"(print_string_5x7_P "7")"},
    {"print_U32_5x7_xy_P", {0, 3, 4, 10}, R"(print_string_5x7_xy_P x=3 y=4 "10")"},
    {"print_U32_6x12", {0, 612}, R"(print_string_6x12 "612")"},
    {"print_U32_6x12_xy", {0, 5, 6, 1000000000}, R"(print_string_6x12_xy x=5 y=6 "1000000000")"},
    {"print_U32_8x16", {0, 816}, R"(print_string_8x16 "816")"},
    {"print_U32_8x16_xy", {0, 40, 12, 305}, R"(print_string_8x16_xy x=40 y=12 "305")"},
    {"print_U32_8x16_p", {0, 99}, R"(print_string_8x16_p "99")"},
    {"print_U32_8x16_xy_p", {0, 9, 10, 42}, R"(print_string_8x16_xy_p x=9 y=10 "42")"},
};

TEST_F(SigrokDecoder, NamesEveryDriverCallOfADrawingAndBitmapSceneAsTheDriverTakesIt) {
  TestRig rig;
  const auto vcd = path("scene.vcd");
  std::ofstream out(vcd);
  link::VcdWriter writer(out, false, true, rig.rig().busy().reported_level());  // idle: clock low, data high
  rig.rig().add_line_sink(writer);
  const std::size_t before = rig.recording().frames.size();
  std::vector<std::string> expected;
  for (const Call& call : kEveryCommand) {
    SCOPED_TRACE(call.function);
    std::vector<std::uint32_t> args = call.args;
    if (call.text) {
      Bytes text(call.text, call.text + std::char_traits<char>::length(call.text));
      text.push_back(0);
      args.push_back(rig.place(text));
    }
    rig.call(call.function, args);
    expected.push_back(call.annotation);
  }
  writer.finish(rig.board().now() + millis(1));
  out.close();
  ASSERT_TRUE(rig.recording().faults.empty()) << rig.recording().faults.front().what;
  const std::vector<link::Frame> frames(rig.recording().frames.begin() + static_cast<std::ptrdiff_t>(before),
                                        rig.recording().frames.end());
  expect_one_per_frame(annotations(vcd, "commands"), frames, expected);
  EXPECT_TRUE(annotations(vcd, "problems").empty());
}

// A frame of `bytes` and the annotations it gets: on the commands row, and
// on the problems row (none for a frame the module takes).
struct Malformed {
  Bytes bytes;
  const char* command;
  std::vector<std::string> problems;
};

const std::vector<Malformed> kMalformed = {
    {{0x05, 0x13, 0xFF}, "brightness n=255", {"frame for module address 5, not 0: the module ignores it"}},
    {{0x00, 0x13}, "brightness", {"brightness takes 2 bytes after the address, the frame has 1"}},
    {{0x00, 0x13, 0x01, 0x02}, "brightness 01 02", {"brightness takes 2 bytes after the address, the frame has 3"}},
    {{0x00, 0x3E, 0x00, 0x01},
     "display_bmp_block 00 01",
     {"display_bmp_block takes 9 bytes after the address, the frame has 3"}},
    {{0x00, 0x55, 0x01}, "code 55 01", {"unknown command code 0x55"}},
    {{0x00, 0x24, 'A', 'B'}, R"(print_string_5x7 "AB")", {"text without its terminator 0x00 before the stop"}},
    {{0x00, 0x20, 0x01, 0x02, 0x26},
     R"(print_string_8x16_xy x=1 y=2 "")",
     {"text without its terminator 0x00 before the stop"}},
    {{0x00, 0x24, 'A', 0x00, 'B'}, R"(print_string_5x7 "A")", {"bytes after the terminator of the text: 42"}},
    {{0x00, 0x20, 0x01, 0x02, 0x30, 0x00},
     "cursor x=1 y=2 30 00",
     {"position prefix 0x20 before code 0x30, which is no text of its kind"}},
    {{0x00, 0x29, 0x01, 0x02, 0x24, 'A', 0x00},
     "cursor_p x=1 y=2 24 41 00",
     {"position prefix 0x29 before code 0x24, which is no text of its kind"}},
    {{0x00, 0x29, 0x01}, "cursor_p 01", {"cursor_p takes 3 bytes after the address, the frame has 2"}},
    {{0x00}, "address 0", {"frame with an address and no command"}},
    {{0x00, 0x38, 1, 2, 3, 4}, "inversely_area x1=1 y1=2 x2=3 y2=4 (on code 0x38)", {}},
    {{0x00, 0x10}, "clear", {}},
};
TEST_F(SigrokDecoder, ShowsWhatTheModuleWouldRefuseOrIgnoreOnTheProblemsRow) {
  Waveform w(micros(50));
  w.data(true).wait();
  std::vector<std::string> commands;
  std::map<std::string, std::vector<std::string>> problems;  // by command
  for (const Malformed& c : kMalformed) {
    w.frame(c.bytes);
    commands.push_back(c.command);
    problems[c.command] = c.problems;
  }
  // a start condition inside a frame cuts it
  w.start().byte(0x00).byte(0x11);
  w.frame({0x00, 0x12});
  commands.insert(commands.end(), {"display_on", "display_off"});
  problems["display_on"] = {"start condition inside the frame: the frame is cut"};
  problems["display_off"] = {};

  const auto vcd = path("malformed.vcd");
  {
    std::ofstream out(vcd);
    link::VcdWriter writer(out, false, false, false);
    w.play(writer);
    writer.finish(w.now() + millis(1));
  }
  const std::vector<link::Frame> frames = frames_in(vcd);
  const std::vector<Annotation> shown = annotations(vcd, "commands");
  expect_one_per_frame(shown, frames, commands);

  // each problem spans its frame
  std::map<std::string, std::vector<std::string>> got;
  for (const Annotation& problem : annotations(vcd, "problems")) {
    std::string frame = "(no frame)";
    for (const Annotation& command : shown)
      if (command.start == problem.start && command.end == problem.end) frame = command.text;
    got[frame].push_back(problem.text);
  }
  std::erase_if(problems, [](const auto& entry) { return entry.second.empty(); });
  EXPECT_EQ(got, problems);
}

// The live page's notes of the frames: each driver call's frame, and each
// frame the module would refuse, named as the decoder names it.
TEST(CommandText, NamesEveryFrameAsTheDecoderDoes) {
  TestRig rig;
  for (const Call& call : kEveryCommand) {
    SCOPED_TRACE(call.function);
    std::vector<std::uint32_t> args = call.args;
    if (call.text) {
      Bytes text(call.text, call.text + std::char_traits<char>::length(call.text));
      text.push_back(0);
      args.push_back(rig.place(text));
    }
    const std::size_t before = rig.recording().frames.size();
    rig.call(call.function, args);
    ASSERT_EQ(rig.recording().frames.size(), before + 1);
    const module::CommandText text = module::command_text(rig.recording().frames.back().bytes);
    EXPECT_EQ(text.call, call.annotation);
    EXPECT_EQ(text.name, call.annotation.substr(0, call.annotation.find(' ')));
  }
  for (const Malformed& c : kMalformed) {
    SCOPED_TRACE(link::hex_bytes(c.bytes));
    EXPECT_EQ(module::command_text(c.bytes).call, c.command);
  }
}

TEST_F(SigrokDecoder, RefusesAnAddressNoByteCanHold) {
  const auto vcd = path("address.vcd");
  {
    std::ofstream out(vcd);
    link::VcdWriter writer(out, false, false, false);
    Waveform w(micros(50));
    w.data(true).wait().frame({0x00, 0x10});
    w.play(writer);
    writer.finish(w.now());
  }
  const Decoded decoded = sigrok(vcd, "commands", ":address=256");
  EXPECT_NE(decoded.status, 0);
  ASSERT_FALSE(decoded.annotations.empty());
  EXPECT_NE(texts(decoded.annotations)[0].find("the module address must be 0 to 255, not 256"), std::string::npos);
}

}  // namespace
}  // namespace vistrel::test
