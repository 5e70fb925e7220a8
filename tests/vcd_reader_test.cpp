// Reading value change dumps: our own, and captures with other names,
// timescales and no BUSY; and the errors for what is no usable capture.
#include "link/vcd_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "link/frame_decoder.h"
#include "link/vcd_writer.h"
#include "support/test_rig.h"
#include "support/waveform.h"

namespace vistrel::test {
namespace {

std::string write_file(const std::string& name, const std::string& text) {
  const std::string path = (std::filesystem::temp_directory_path() / name).string();
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// A capture as a logic analyzer program might export it: its own names, one
// timescale, times in whole units of it.
std::string capture(const Waveform& w, const std::string& timescale, Picoseconds unit, const std::string& clock,
                    const std::string& data, bool with_busy) {
  std::ostringstream out;
  out << "$date today $end\n$timescale " << timescale << " $end\n$scope module analyzer $end\n"
      << "$var wire 1 c " << clock << " $end\n$var wire 1 d " << data << " $end\n"
      << (with_busy ? "$var wire 1 b BUSY $end\n" : "") << "$var wire 8 v other [7:0] $end\n"
      << "$upscope $end\n$enddefinitions $end\n#0\n$dumpvars\n0c\n1d\n"
      << (with_busy ? "0b\n" : "") << "b00000000 v\n$end\n";
  for (const link::LineEvent& e : w.events())
    out << '#' << e.time / unit << '\n' << (e.level ? '1' : '0') << (e.line == link::Line::Clock ? 'c' : 'd') << '\n';
  return out.str();
}

Waveform two_frames(Picoseconds half, Picoseconds step) {
  Waveform w(half, step);
  w.data(true).wait().frame({0x00, 0x13, 0xFF}).wait().frame({0x00, 0x24, 0x41, 0x00});
  return w;
}

std::vector<Bytes> decode(const std::string& path, const link::VcdSignals& signals, Recording& r) {
  link::FrameDecoder decoder(r);
  const link::VcdSummary summary = link::read_vcd(path, signals, decoder);
  decoder.finish(summary.end);
  std::vector<Bytes> frames;
  for (const link::Frame& f : r.frames) frames.push_back(f.bytes);
  return frames;
}

const std::vector<Bytes> kTwoFrames = {{0x00, 0x13, 0xFF}, {0x00, 0x24, 0x41, 0x00}};

TEST(VcdReader, ReadsCapturesOfAnyTimescaleAndNaming) {
  struct Case {
    const char* timescale;
    Picoseconds unit;
    const char* clock;
    const char* data;
    bool busy;
    link::VcdSignals chosen;
  };
  const Picoseconds s = 1'000'000'000'000;
  const std::vector<Case> cases = {
      {"1ps", 1, "SCL", "SDA", true, {}},
      {"100 ns", 100'000, "clk", "dat", false, {}},
      {"1us", micros(1), "CLOCK", "DATA", false, {}},
      {"10 us", micros(10), "D0", "D1", false, {"D0", "D1", ""}},
      {"1 s", s, "scl", "sda", true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.timescale);
    // a half-period of five units, edges without a wait one unit apart
    const Picoseconds unit = c.unit;
    const Waveform w = two_frames(std::max<Picoseconds>(micros(50), 5 * unit), unit);
    const std::string path = write_file("vistrel-capture.vcd", capture(w, c.timescale, unit, c.clock, c.data, c.busy));
    Recording r;
    EXPECT_EQ(decode(path, c.chosen, r), kTwoFrames);
    EXPECT_TRUE(r.faults.empty()) << r.faults.front().what;
  }
}

TEST(VcdReader, ReadsBackWhatTheWriterWrote) {
  const Waveform w = two_frames(micros(50), micros(1) / 10);
  std::ostringstream out;
  link::VcdWriter writer(out, false, false, false);
  for (const link::LineEvent& e : w.events()) writer.line_changed(e);
  writer.line_changed({w.now(), link::Line::Busy, true});
  writer.finish(w.now());
  const std::string path = write_file("vistrel-own.vcd", out.str());

  struct Lines : link::LineSink {
    std::vector<link::LineEvent> events;
    void line_changed(const link::LineEvent& e) override { events.push_back(e); }
  } lines;
  const link::VcdSummary summary = link::read_vcd(path, {}, lines);
  EXPECT_EQ(summary.clock, "vistrel.SCL");
  EXPECT_EQ(summary.busy, "vistrel.BUSY");
  ASSERT_EQ(lines.events.size(), w.events().size() + 4);  // three initial levels, and BUSY rising
  for (std::size_t i = 0; i < w.events().size(); ++i) {
    EXPECT_EQ(lines.events[i + 3].time, w.events()[i].time / 1000 * 1000);
    EXPECT_EQ(lines.events[i + 3].line, w.events()[i].line);
    EXPECT_EQ(lines.events[i + 3].level, w.events()[i].level);
  }
}

TEST(VcdReader, ErrorsNameTheFileAndLine) {
  const std::string header = "$timescale 1ns $end\n$var wire 1 c SCL $end\n$var wire 1 d SDA $end\n";
  struct Case {
    const char* name;
    std::string text;
    link::VcdSignals signals;
    std::string error;  // after the path
  };
  const std::vector<Case> cases = {
      {"not a capture", "hello world\n", {}, ":1: 'hello' before $enddefinitions"},
      {"no definitions end", header, {}, ":3: no $enddefinitions: not a VCD file"},
      {"no clock", "$var wire 1 d SDA $end\n$enddefinitions $end\n", {}, ": no clock signal (SCL, CLK) among: SDA"},
      {"named clock missing",
       header + "$enddefinitions $end\n",
       {"PB11", "", ""},
       ": no clock signal PB11 among: SCL, SDA"},
      {"wide clock",
       "$var wire 8 c SCL $end\n$var wire 1 d SDA $end\n$enddefinitions $end\n",
       {},
       ": signal SCL is 8 bits wide, not one line"},
      {"bad timescale",
       "$timescale 3 ns $end\n$enddefinitions $end\n",
       {},
       ":1: timescale '3ns' is not 1, 10 or 100 of s, ms, us, ns or ps"},
      {"undeclared", header + "$enddefinitions $end\n#0\n1q\n", {}, ":6: value change of undeclared identifier 'q'"},
      {"back in time", header + "$enddefinitions $end\n#10\n1c\n#5\n", {}, ":7: time stamp '#5' goes back in time"},
      {"bad value", header + "$enddefinitions $end\n#1\n7c\n", {}, ":6: value '7' of c is none of 0, 1, x, z"},
      {"cut off", header + "$enddefinitions $end\n$comment never closed\n", {}, ":5: file ends inside $comment"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = write_file("vistrel-bad.vcd", c.text);
    Recording r;
    link::FrameDecoder decoder(r);
    try {
      link::read_vcd(path, c.signals, decoder);
      ADD_FAILURE() << "read without an error";
    } catch (const link::VcdError& error) {
      EXPECT_EQ(std::string(error.what()), path + c.error);
    }
  }
  try {
    Recording r;
    link::FrameDecoder decoder(r);
    link::read_vcd("/nonexistent/capture.vcd", {}, decoder);
    ADD_FAILURE() << "read a missing file";
  } catch (const link::VcdError& error) {
    EXPECT_EQ(std::string(error.what()), "/nonexistent/capture.vcd: cannot open the file");
  }
}

}  // namespace
}  // namespace vistrel::test
