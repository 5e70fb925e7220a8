// Reading value change dumps: our own, and captures with other names,
// timescales and no BUSY; and the errors for what is no usable capture.
#include "link/vcd_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <tuple>

#include "link/frame_decoder.h"
#include "link/vcd_writer.h"
#include "support/test_rig.h"
#include "support/waveform.h"

namespace vistrel::test {
namespace {

// The unnamed stream closes at the end of its statement, so the text is on disk before the path is
// returned. Binary mode keeps line ends and control bytes as the cases spell them. A second call
// with the same name replaces the contents.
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
  // The division drops any remainder, so edges keep their distance only if the waveform's step and
  // half-period are whole multiples of the unit. With a unit of 100 ns an edge at 50.2 us is
  // written as #502.
  for (const link::LineEvent& e : w.events())
    out << '#' << e.time / unit << '\n' << (e.level ? '1' : '0') << (e.line == link::Line::Clock ? 'c' : 'd') << '\n';
  return out.str();
}

// Data goes high first, because start() drops it while the clock is high and needs a high level to
// fall from. stop() leaves data high again, so the second frame follows after a plain wait. The
// bytes must match kTwoFrames.
Waveform two_frames(Picoseconds half, Picoseconds step) {
  Waveform w(half, step);
  w.data(true).wait().frame({0x00, 0x13, 0xFF}).wait().frame({0x00, 0x24, 0x41, 0x00});
  return w;
}

// The reader pushes line changes into the decoder, which reports to r. finish() must come after
// read_vcd, since it takes the end time the summary returns. The caller keeps r and can look at
// its faults afterwards.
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
    // For units up to 10 us the half-period is 50 us, since five units come to no more than that;
    // for 1 s it grows to 5 s. Step and half-period are whole multiples of the unit, so capture()
    // loses nothing when it divides.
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
  // now() lies one half-period after the last edge, because stop() ends with a wait, so BUSY rises
  // last and does not shift the edges compared below.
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
    // Times are compared in whole nanoseconds, 1000 ps each: an edge at 100,000 ps stays as it is,
    // and one at 100,250 ps would be expected at 100,000.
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
  // The limits are tested just past their edge. 18446744073709551616 is 2^64, one more than 64
  // bits hold. 18446744073709552 fits, but the header's unit is 1 ns, and times 1000 it gives
  // 18446744073709552000 ps, again above 18446744073709551615. Errors about the signals as a
  // whole, or about an empty file, carry no line number.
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
      // a message is one short printable line, whatever the file holds
      {"long token", std::string(100, 'x'), {}, ":1: '" + std::string(32, 'x') + "...' before $enddefinitions"},
      {"control bytes", "\n\x1B[2J\x7F\xFF", {}, ":2: '\\x1B[2J\\x7F\\xFF' before $enddefinitions"},
      {"NUL byte", std::string("ab\0cd", 5), {}, ":1: 'ab\\x00cd' before $enddefinitions"},
      {"long identifier",
       header + "$enddefinitions $end\n1" + std::string(1000, 'q'),
       {},
       ":5: value change of undeclared identifier '" + std::string(32, 'q') + "...'"},
      {"token too long",
       header + "$comment " + std::string(link::kVcdMaxToken + 1, 'w') + " $end\n",
       {},
       ":4: token '" + std::string(32, 'w') + "...' is longer than 1048576 bytes"},
      {"signal names",
       "$var wire 1 c \x1B]0;title\a $end\n$enddefinitions $end\n",
       {},
       ": no clock signal (SCL, CLK) among: \\x1B]0;title\\x07"},
      // a time stamp is digits only, and an error names the line of its token
      {"negative time", header + "$enddefinitions $end\n#-5\n#10\n", {}, ":5: time stamp '#-5' is no number"},
      {"signed time", header + "$enddefinitions $end\n#+5\n", {}, ":5: time stamp '#+5' is no number"},
      {"time without digits", header + "$enddefinitions $end\n#\n", {}, ":5: time stamp '#' is no number"},
      {"time with a unit", header + "$enddefinitions $end\n#5ns\n", {}, ":5: time stamp '#5ns' is no number"},
      {"time past 64 bits",
       header + "$enddefinitions $end\n#18446744073709551616\n",
       {},
       ":5: time stamp '#18446744073709551616' is too large"},
      {"time past picoseconds",
       header + "$enddefinitions $end\n#18446744073709552\n",
       {},
       ":5: time stamp '#18446744073709552' is too large"},
      {"timescale over lines",
       "$timescale\n  3 ns\n$end\n$enddefinitions $end\n",
       {},
       ":2: timescale '3ns' is not 1, 10 or 100 of s, ms, us, ns or ps"},
      {"short $var", "$var wire 1 c\n$end\n", {}, ":1: $var needs a type, a width, an identifier and a name"},
      {"negative width", "$var wire\n-1 c SCL $end\n", {}, ":2: $var width '-1' is no number"},
      {"zero width", "$var wire 0 c SCL $end\n", {}, ":1: $var width is 0"},
      {"huge width",
       "$var wire 99999999999999999999 c SCL $end\n",
       {},
       ":1: $var width '99999999999999999999' is too large"},
      {"vector without identifier",
       header + "$enddefinitions $end\n#1\nb1\n",
       {},
       ":6: file ends inside a vector value change"},
      {"identifier on the next line",
       header + "$enddefinitions $end\nb1\n\nq\n",
       {},
       ":7: value change of undeclared identifier 'q'"},
      {"wide vector value", header + "$enddefinitions $end\nb01 c\n", {}, ":5: value 'b01' of c is none of 0, 1, x, z"},
      {"real value", header + "$enddefinitions $end\nr0.5 d\n", {}, ":5: value 'r0.5' of d is none of 0, 1, x, z"},
      // two link lines on one identifier would read as one
      {"clock and data on one identifier",
       "$var wire 1 c SCL $end\n$var wire 1 c SDA $end\n$enddefinitions $end\n",
       {},
       ": the clock signal SCL and the data signal SDA share the identifier 'c'"},
      {"clock and data one signal",
       header + "$enddefinitions $end\n",
       {"SCL", "SCL", ""},
       ": the clock signal SCL and the data signal SCL share the identifier 'c'"},
      {"BUSY on the data identifier",
       header + "$var wire 1 d BUSY $end\n$enddefinitions $end\n",
       {},
       ": the data signal SDA and the BUSY signal BUSY share the identifier 'd'"},
      {"identifier of a wider signal too",
       header + "$var wire 8 c bus $end\n$enddefinitions $end\n",
       {},
       ": signal SCL shares its identifier 'c' with bus, 8 bits wide"},
      {"many signals",
       [] {
         // Twelve signals, two more than the ten names the message lists before it gives the
         // total.
         std::string text;
         for (int i = 0; i < 12; ++i) text += "$var wire 1 " + std::to_string(i) + " s" + std::to_string(i) + " $end\n";
         return text + "$enddefinitions $end\n";
       }(),
       {},
       ": no clock signal (SCL, CLK) among: s0, s1, s2, s3, s4, s5, s6, s7, s8, s9, ... (12 in all)"},
      {"no signals", "$enddefinitions $end\n", {}, ": no clock signal (SCL, CLK) among: (none)"},
      {"empty", "", {}, ": the file is empty, not a VCD file"},
      {"blanks only", " \n\t\n", {}, ": the file is empty, not a VCD file"},
  };
  // Each text is read twice, from a file and from memory, and the two messages may differ only in
  // the name before the error. ADD_FAILURE lets the loop go on, so a case that reads without an
  // error does not hide the others.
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
    try {
      link::read_vcd(std::string_view(c.text), "capture", c.signals, decoder);
      ADD_FAILURE() << "read from memory without an error";
    } catch (const link::VcdError& error) {
      EXPECT_EQ(std::string(error.what()), "capture" + c.error);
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
  // On Linux a directory can be opened for reading and fails only when it is read, so it needs a
  // message of its own rather than the one for a file that does not open.
  try {
    Recording r;
    link::read_vcd(std::filesystem::temp_directory_path().string(), {}, r);
    ADD_FAILURE() << "read a directory";
  } catch (const link::VcdError& error) {
    EXPECT_EQ(std::string(error.what()),
              std::filesystem::temp_directory_path().string() + ": is a directory, not a VCD file");
  }
}

using Change = std::tuple<Picoseconds, link::Line, bool>;

// Turns the events into tuples, which bring == with them, so two lists can be compared whole and
// in order.
std::vector<Change> changes(const std::vector<link::LineEvent>& events) {
  std::vector<Change> out;
  for (const link::LineEvent& e : events) out.emplace_back(e.time, e.line, e.level);
  return out;
}

// What captures from logic analyzers and simulators hold besides the link's
// bits: each form gives the same line changes as the plain one.
TEST(VcdReader, ReadsEveryFormOfAValueChange) {
  using link::Line;
  // There is no $timescale, and the words in $comment must not count as one; a unit is then 1 ns,
  // so #1 gives 1000 ps. The identifier c has two names, SCL in top and clock_alias in top.inner,
  // and a change of it must be reported once.
  const std::string header =
      "$date today $end\n$version some analyzer $end\n$comment no timescale: 1 ns $end\n"
      "$scope module top $end\n$var wire 1 c SCL $end\n$var wire 1 d SDA $end\n$var wire 8 v other [7:0] $end\n"
      "$var real 64 r level $end\n$scope module inner $end\n$var wire 1 c clock_alias $end\n$upscope $end\n"
      "$attrbegin misc 07 unknown 1 $end\n$upscope $end\n$enddefinitions $end\n";
  struct Case {
    const char* name;
    std::string body;
    std::vector<Change> changes;
  };
  // An x gives no change and a z counts as a high level: in the unknown and released case xc
  // yields nothing, zd data high, Xd nothing and Zc clock high. Sections that are skipped lose
  // their time stamps too, so the #9 inside $comment does not make the later #6 go back in time. A
  // stamp equal to the last one is accepted.
  const std::vector<Case> cases = {
      {"scalars", "#1\n0c\n1d\n", {{1000, Line::Clock, false}, {1000, Line::Data, true}}},
      {"unknown and released", "#1\nxc\nzd\nXd\nZc\n", {{1000, Line::Data, true}, {1000, Line::Clock, true}}},
      {"one-bit vectors",
       "#2\nb1 c\nB0 d\nbx c\nbZ d\n",
       {{2000, Line::Clock, true}, {2000, Line::Data, false}, {2000, Line::Data, true}}},
      {"other signals", "#3\nb10101010 v\nr1.5 r\nbx1 v\nR0 r\n1c\n", {{3000, Line::Clock, true}}},
      {"dump sections",
       "#0\n$dumpvars\n0c\n1d\nbxxxxxxxx v\n$end\n#4\n$dumpoff\nxc\nxd\n$end\n#5\n$dumpon\n1c\n$end\n$dumpall 0d "
       "$end\n",
       {{0, Line::Clock, false}, {0, Line::Data, true}, {5000, Line::Clock, true}, {5000, Line::Data, false}}},
      {"comments and unknown sections",
       "$comment 1c #9 $end\n#6 $mystery 0d b1 c $end 0d\n",
       {{6000, Line::Data, false}}},
      {"blanks of any kind", "#7\r\n\t1c \v\f0d\r\n", {{7000, Line::Clock, true}, {7000, Line::Data, false}}},
      {"leading zeros", "#00000000000000000000000008\n1c\n", {{8000, Line::Clock, true}}},
      {"time stays", "#9\n1c\n#9\n0c\n", {{9000, Line::Clock, true}, {9000, Line::Clock, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Recording r;
    const link::VcdSummary summary = link::read_vcd(header + c.body, "capture", {}, r);
    EXPECT_EQ(changes(r.lines), c.changes);
    // Of the two names of c the one declared first, in the outer scope, is reported. No BUSY is
    // declared, so its name stays empty.
    EXPECT_EQ(summary.clock, "top.SCL");
    EXPECT_EQ(summary.busy, "");
  }
}

// Time stamps of every length up to 64 bits, read exactly.
TEST(VcdReader, ReadsTimeStampsOfEveryLength) {
  // Prefixes of this string give stamps of 1 to 19 digits: 9, 98, 987 and so on. The longest,
  // 9876543210987654321, is above the signed 64-bit maximum of 9223372036854775807 but still fits
  // unsigned. All 20 digits would be too large, so the loop stops at 19.
  const std::string digits = "98765432109876543210";
  for (std::size_t length = 1; length <= 19; ++length) {
    SCOPED_TRACE(length);
    const std::string stamp = digits.substr(0, length);
    Recording r;
    link::read_vcd("$timescale 1 ps $end\n$var wire 1 c SCL $end\n$var wire 1 d SDA $end\n$enddefinitions $end\n#" +
                       stamp + "\n1c\n",
                   "capture", {}, r);
    ASSERT_EQ(r.lines.size(), 1u);
    EXPECT_EQ(r.lines[0].time, std::stoull(stamp));
  }
  // The largest stamp that fits, 2^64 - 1, with 20 digits. One more is the first too large case of
  // ErrorsNameTheFileAndLine.
  Recording r;
  link::read_vcd(std::string("$timescale 1 ps $end\n$var wire 1 c SCL $end\n$var wire 1 d SDA $end\n") +
                     "$enddefinitions $end\n#18446744073709551615\n1c\n",
                 "capture", {}, r);
  ASSERT_EQ(r.lines.size(), 1u);
  EXPECT_EQ(r.lines[0].time, UINT64_MAX);
}

// A file is read a buffer at a time: tokens cut by the end of a buffer, up to
// the longest one taken, read as they do from memory, and lines count on.
TEST(VcdReader, ReadsAFileInPiecesAsItReadsMemory) {
  const std::string wide(70'000, '1');
  std::string text = "$var wire 1 c SCL $end\n$var wire 1 d SDA $end\n$var wire 70000 v other $end\n";
  // A token of exactly kVcdMaxToken bytes must still be taken; the error cases hold the one that
  // is a byte longer.
  text += "$comment " + std::string(link::kVcdMaxToken, 'w') + " $end\n$enddefinitions $end\n";
  std::size_t line = 5;  // the line of $enddefinitions
  for (int i = 1; i <= 100; ++i) {
    // Each turn adds four lines. The wide value grows by 20 digits a turn, so the tokens after it
    // do not keep to one spacing. The stamps still rise when i % 7 falls back: turn 6 gives 6006
    // and turn 7 gives 7000. Data is low in each third turn, written as a vector.
    text += "#" + std::to_string(i * 1000 + i % 7) + "\n" + (i % 2 ? "1c\n" : "0c\n") + "b" +
            wide.substr(0, 60'000 + i * 20) + " v\n" + (i % 3 ? "1d\n" : "b0 d\n");
    line += 4;
  }
  text += "#1\n";  // back in time, on the last line
  ++line;
  const std::string path = write_file("vistrel-big.vcd", text);
  Recording from_file, from_memory;
  std::string file_error, memory_error;
  try {
    link::read_vcd(path, {}, from_file);
  } catch (const link::VcdError& error) {
    file_error = error.what();
  }
  try {
    // The path is passed as the name, so that the two messages can be compared in full.
    link::read_vcd(text, path, {}, from_memory);
  } catch (const link::VcdError& error) {
    memory_error = error.what();
  }
  EXPECT_EQ(file_error, path + ":" + std::to_string(line) + ": time stamp '#1' goes back in time");
  EXPECT_EQ(memory_error, file_error);
  // Two changes in each of 100 turns, delivered before the error is thrown. A change that repeats
  // the level counts too: data is set high in both turn 1 and turn 2.
  EXPECT_EQ(from_file.lines.size(), 200u);
  EXPECT_EQ(changes(from_file.lines), changes(from_memory.lines));
}

// Scopes nested deep, even never closed, cost no more than the names they hold.
TEST(VcdReader, ReadsDeepScopes) {
  // No $upscope follows, so 100,000 scopes are open when the signals are declared. A full name
  // would be 200,003 characters long, two for each scope and its dot and three for SCL.
  std::string text;
  for (int i = 0; i < 100'000; ++i) text += "$scope module m $end\n";
  text += "$var wire 1 c SCL $end\n$var wire 1 d SDA $end\n$enddefinitions $end\n#1\n1c\n";
  Recording r;
  const link::VcdSummary summary = link::read_vcd(text, "capture", {}, r);
  EXPECT_EQ(r.lines.size(), 1u);
  // The name is shortened from the left, so the innermost scopes and the signal itself stay
  // readable.
  EXPECT_EQ(summary.clock.substr(0, 3), "...");
  EXPECT_EQ(summary.clock.substr(summary.clock.size() - 6), ".m.SCL");
  EXPECT_LT(summary.clock.size(), 100u);
  // A chosen name must not match just the tail of a path. The message has to stay short at this
  // depth too.
  try {
    link::read_vcd(text, "capture", {"m.m.SCL", "", ""}, r);
    ADD_FAILURE() << "took m.m.SCL for a signal deeper down";
  } catch (const link::VcdError& error) {
    EXPECT_LT(std::string(error.what()).size(), 300u) << error.what();
  }
}

}  // namespace
}  // namespace vistrel::test
