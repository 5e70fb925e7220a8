// Captures in the formats logic analyzer programs save: a sigrok session made
// by sigrok-cli from the demonstration's VCD, and a Logic 2 CSV export of the
// same, decode to the same frames and picture as the VCD; damaged and
// malformed files are refused with an error that names them.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zip.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <tuple>

#include "link/capture_reader.h"
#include "link/level_changes.h"
#include "link/logic_csv.h"
#include "link/vcd_reader.h"
#include "support/command.h"
#include "support/outside_tools.h"
#include "support/test_rig.h"

namespace vistrel::test {
namespace {

namespace fs = std::filesystem;
using board::micros;

// A file in this test process's own directory.
fs::path scratch(const std::string& name) { return process_directory("vistrel-captures") / name; }

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void write_file(const fs::path& path, const std::string& contents) {
  std::ofstream(path, std::ios::binary) << contents;
}

// The demonstration's waveform, recorded once, with the frame log and picture
// that decoding it gives.
const fs::path& demo_dir() {
  static const fs::path dir = [] {
    const fs::path d = scratch("demo");
    fs::create_directories(d);
    EXPECT_EQ(run_sim(std::string("run ") + VISTREL_ELF + " --vcd demo.vcd", d).status, 0);
    EXPECT_EQ(run_sim("decode demo.vcd --frames vcd.txt --png vcd.png", d).status, 0);
    return d;
  }();
  return dir;
}

struct LogLine {
  double micros;  // NAN for a line without a time
  std::string what;
};

std::vector<LogLine> frame_log(const fs::path& path) {
  std::vector<LogLine> lines;
  std::istringstream in(read_file(path));
  for (std::string line; std::getline(in, line);) {
    const std::size_t us = line.find(" us  ");
    if (us == std::string::npos)
      lines.push_back({NAN, line});
    else
      lines.push_back({std::stod(line.substr(0, us)), line.substr(us + 5)});
  }
  return lines;
}

// The same frames and notes as decoding the VCD, each within `tolerance` µs,
// and the same picture.
void expect_like_the_vcd(const std::string& name, double tolerance) {
  const std::vector<LogLine> vcd = frame_log(demo_dir() / "vcd.txt"), got = frame_log(demo_dir() / (name + ".txt"));
  ASSERT_EQ(got.size(), vcd.size());
  ASSERT_EQ(vcd.size(), 7u);  // the driver's stray stop at start-up, then six frames
  for (std::size_t i = 0; i < vcd.size(); ++i) {
    EXPECT_EQ(got[i].what, vcd[i].what);
    EXPECT_NEAR(got[i].micros, vcd[i].micros, tolerance) << vcd[i].what;
  }
  EXPECT_EQ(read_file(demo_dir() / (name + ".png")), read_file(demo_dir() / "vcd.png"));
}

TEST(Captures, ASigrokSessionOfTheDemonstrationDecodesToTheSameFramesAndPicture) {
  REQUIRE_TOOL("sigrok-cli");
  const fs::path dir = demo_dir();
  // 10 MHz: several chunks of samples, a sample every 0.1 us
  const std::string convert = "cd '" + dir.string() + "' && sigrok-cli -I vcd:downsample=100 -i demo.vcd -o demo.sr";
  ASSERT_EQ(std::system(convert.c_str()), 0);
  int error = 0;
  zip_t* archive = zip_open((dir / "demo.sr").c_str(), ZIP_RDONLY, &error);
  ASSERT_NE(archive, nullptr);
  EXPECT_GE(zip_name_locate(archive, "logic-1-2", 0), 0) << "the samples fill more than one chunk";
  zip_discard(archive);

  const CommandResult result = run_sim("decode demo.sr --frames sr.txt --png sr.png", dir);
  EXPECT_EQ(result.status, 0) << result.errors;
  EXPECT_NE(result.errors.find("from demo.sr (clock SCL, data SDA, BUSY BUSY)"), std::string::npos) << result.errors;
  expect_like_the_vcd("sr", 0.1);
}

// A Logic 2 export of the demonstration's lines: a row at each time a line
// changes, with the level of every channel; times in seconds to the
// nanosecond, as the VCD has them.
std::string logic_csv(const std::string& header) {
  struct Lines : link::LineSink {
    std::map<Picoseconds, std::array<bool, 3>> rows;
    std::array<bool, 3> levels{};
    void line_changed(const link::LineEvent& e) override {
      levels[static_cast<std::size_t>(e.line)] = e.level;
      rows[e.time] = levels;
    }
  } lines;
  link::read_vcd((demo_dir() / "demo.vcd").string(), {}, lines);
  std::string csv = header + "\r\n";
  for (const auto& [time, levels] : lines.rows) {
    char row[64];
    std::snprintf(row, sizeof row, "%llu.%09llu,%d,%d,%d\r\n",
                  static_cast<unsigned long long>(time / 1'000'000'000'000),
                  static_cast<unsigned long long>(time % 1'000'000'000'000 / 1000), levels[0], levels[1], levels[2]);
    csv += row;
  }
  return csv;
}

TEST(Captures, ALogic2ExportOfTheDemonstrationDecodesToTheSameFramesAndPicture) {
  struct Case {
    const char* name;
    std::string header;
    std::string options;
  };
  const std::vector<Case> cases = {
      {"named channels", "Time [s],SCL,SDA,BUSY", ""},
      {"numbered channels", "Time [s],Channel 0,Channel 1,Channel 2",
       "--clock 'channel 0' --data 'Channel 1' --busy 'Channel 2'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(demo_dir() / "demo.csv", logic_csv(c.header));
    const CommandResult result = run_sim("decode demo.csv --frames csv.txt --png csv.png " + c.options, demo_dir());
    EXPECT_EQ(result.status, 0) << result.errors;
    expect_like_the_vcd("csv", 0);
  }
}

// Lines that change in one sample changed in an order the sample does not
// keep: data set up with a clock edge was set up while the clock was low.
TEST(Captures, ChangesInOneSampleComeInTheOrderOfATransfer) {
  using link::Line;
  Recording r;
  link::LevelChanges changes(r, true);
  changes.at(0, {true, true, false});
  changes.at(10, {false, false, true});  // the clock falls and data changes
  changes.at(20, {true, true, true});    // the clock rises and data changes
  changes.at(30, {true, true, true});
  const std::vector<std::tuple<Picoseconds, Line, bool>> expected = {
      {0, Line::Data, true},   {0, Line::Busy, false}, {0, Line::Clock, true}, {10, Line::Clock, false},
      {10, Line::Data, false}, {10, Line::Busy, true}, {20, Line::Data, true}, {20, Line::Clock, true}};
  std::vector<std::tuple<Picoseconds, Line, bool>> got;
  for (const link::LineEvent& e : r.lines) got.emplace_back(e.time, e.line, e.level);
  EXPECT_EQ(got, expected);
}

// ---- Damaged and malformed files -------------------------------------------

struct ArchiveEntry {
  std::string name;
  std::string contents;
};

// A zip archive of the entries; stored uncompressed when `stored`, so that a
// test can damage the bytes of a sample chunk in the file.
std::string session_archive(const std::vector<ArchiveEntry>& entries, bool stored = false) {
  const fs::path path = scratch("built.sr");
  fs::remove(path);
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  EXPECT_NE(archive, nullptr);
  for (const ArchiveEntry& entry : entries) {
    zip_source_t* source = zip_source_buffer(archive, entry.contents.data(), entry.contents.size(), 0);
    const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_OVERWRITE);
    EXPECT_GE(index, 0);
    if (stored) zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
  }
  EXPECT_EQ(zip_close(archive), 0);
  return read_file(path);
}

std::string metadata(const std::string& device) { return "[global]\nsigrok version=0.5.2\n\n[device 1]\n" + device; }

const std::string kDevice =
    "capturefile=logic-1\ntotal probes=3\nsamplerate=1 MHz\ntotal analog=0\nprobe1=SCL\nprobe2=SDA\nprobe3=BUSY\n";

std::string session(const std::string& device, const std::vector<ArchiveEntry>& chunks, bool stored = false) {
  std::vector<ArchiveEntry> entries = {{"version", "2"}, {"metadata", metadata(device)}};
  entries.insert(entries.end(), chunks.begin(), chunks.end());
  return session_archive(entries, stored);
}

std::string read_error(const std::string& contents, const link::LinkSignals& signals = {},
                       const link::SampleBudget& budget = {}) {
  const fs::path path = scratch("damaged.capture");
  write_file(path, contents);
  Recording r;
  try {
    link::read_capture(path.string(), signals, r, budget);
  } catch (const link::CaptureError& error) {
    return error.what();
  }
  return "read without an error";
}

struct Refused {
  const char* name;
  std::string contents;
  std::string error;  // found in the message, after the file's name
  link::LinkSignals signals = {};
  std::uint64_t max_samples = 0;
};

void expect_refused(const std::vector<Refused>& cases) {
  const std::string path = scratch("damaged.capture").string();
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string error = read_error(c.contents, c.signals, {c.max_samples, {}});
    EXPECT_EQ(error.substr(0, path.size() + 1), path + ":") << error;
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

TEST(Captures, DamagedAndMalformedSessionsAreRefusedNamingTheFile) {
  const std::string good = session(kDevice + "unitsize=1\n", {{"logic-1-1", std::string(100, '\x04')}});
  ASSERT_EQ(read_error(good), "read without an error");
  std::string damaged = session(kDevice + "unitsize=1\n", {{"logic-1-1", std::string(100, '\x04')}}, true);
  damaged[damaged.find(std::string(100, '\x04')) + 50] = '\x05';
  const std::string one_byte = session(kDevice + "unitsize=1\n", {{"logic-1-1", "\x04"}});

  expect_refused({
      {"cut short", good.substr(0, good.size() / 2), "cannot read the sigrok session archive"},
      {"cut at the end", good.substr(0, good.size() - 10), "cannot read the sigrok session archive"},
      {"no metadata", session_archive({{"version", "2"}, {"logic-1-1", "\x04"}}),
       "no metadata in the archive: not a sigrok session"},
      {"no device with samples", session_archive({{"metadata", "[global]\nsigrok version=0.5.2\n"}}),
       "the metadata names no device with logic samples"},
      {"damaged samples", damaged, "logic-1-1: cannot read: CRC error"},
      {"a chunk of the wrong size", session(kDevice + "unitsize=2\n", {{"logic-1-1", "\x04\x00\x04"}}),
       "logic-1-1: ends inside a sample: no whole number of samples of 2 bytes"},
      {"a chunk missing", session(kDevice + "unitsize=1\n", {{"logic-1-1", "\x04"}, {"logic-1-3", "\x04"}}),
       "logic-1-3: comes after no chunk logic-1-2"},
      {"no samples", session(kDevice + "unitsize=1\n", {}), "no samples in the archive: no logic-1-1"},
      {"zero sample rate",
       session("capturefile=logic-1\ntotal probes=2\nsamplerate=0\nprobe1=SCL\nprobe2=SDA\n"
               "unitsize=1\n",
               {{"logic-1-1", "\x03"}}),
       "metadata line 7: samplerate '0' is no whole number of Hz from 1 Hz to 1 THz"},
      {"absurd sample rate",
       session("capturefile=logic-1\ntotal probes=2\nsamplerate=5000 THz\nprobe1=SCL\n"
               "probe2=SDA\nunitsize=1\n",
               {{"logic-1-1", "\x03"}}),
       "samplerate '5000 THz' is no whole number"},
      {"sample rate no number",
       session("capturefile=logic-1\ntotal probes=2\nsamplerate=fast\nprobe1=SCL\n"
               "probe2=SDA\nunitsize=1\n",
               {{"logic-1-1", "\x03"}}),
       "samplerate 'fast' is no whole number"},
      {"fraction of a hertz",
       session("capturefile=logic-1\ntotal probes=2\nsamplerate=1.5 Hz\nprobe1=SCL\n"
               "probe2=SDA\nunitsize=1\n",
               {{"logic-1-1", "\x03"}}),
       "samplerate '1.5 Hz' is no whole number"},
      {"more probes than bits",
       session("capturefile=logic-1\ntotal probes=9\nsamplerate=1 MHz\nprobe1=SCL\n"
               "probe2=SDA\nunitsize=1\n",
               {{"logic-1-1", "\x03"}}),
       "total probes '9' are more than the 8 bits of a sample (unitsize 1)"},
      {"a probe beyond the total", session(kDevice + "probe4=EXTRA\nunitsize=1\n", {{"logic-1-1", "\x03"}}),
       "probe4 is not one of the 3 probes"},
      {"absurd unit size", session(kDevice + "unitsize=4000000000\n", {{"logic-1-1", "\x03"}}),
       "unitsize '4000000000' is not 1 to 8 bytes"},
      {"no sample rate", session("capturefile=logic-1\ntotal probes=2\nprobe1=SCL\nprobe2=SDA\nunitsize=1\n", {}),
       "metadata line 4: the device has no samplerate"},
      {"a line that is no key", session(kDevice + "unitsize=1\n\x01\x02garbage\n", {{"logic-1-1", "\x03"}}),
       "'\\x01\\x02garbage' is neither a [section] nor a key=value"},
      {"no link probes",
       session("capturefile=logic-1\ntotal probes=2\nsamplerate=1 MHz\nprobe1=A\nprobe2=B\n"
               "unitsize=1\n",
               {{"logic-1-1", "\x03"}}),
       "no clock signal (SCL, CLK) among: A, B"},
      {"samples past 64 bits of picoseconds",
       session("capturefile=logic-1\ntotal probes=2\nsamplerate=1 Hz\nprobe1=SCL\nprobe2=SDA\nunitsize=1\n",
               {{"logic-1-1", std::string(18'446'745, '\0')}}),
       "the samples run past 64 bits of picoseconds"},
      {"not a capture at all", "hello\n", "no capture this tool reads"},
      {"an empty file", "", "the file is empty: no capture"},
      {"a capture file name that holds a NUL",
       session(kDevice.substr(0, 19) + std::string(1, '\0') + kDevice.substr(19) + "unitsize=1\n",
               {{"logic-1-1", "\x04"}}),
       "metadata line 5: capturefile 'logic-1\\x00' names no chunk of samples"},
      {"more samples than asked for",
       session(kDevice + "unitsize=2\n", {{"logic-1-1", std::string(202, '\x04')}}),
       "more than 100 samples, the budget of --max-samples",
       {},
       100},
  });
  // one sample: the levels of the lines at 0, and the capture ends a sample later
  Recording r;
  write_file(scratch("one.sr"), one_byte);
  const link::CaptureSummary summary = link::read_capture(scratch("one.sr").string(), {}, r);
  EXPECT_EQ(summary.end, micros(1));
  EXPECT_EQ(r.lines.size(), 3u);
}

TEST(Captures, MalformedLogic2ExportsAreRefusedNamingTheFileAndLine) {
  const std::string header = "Time [s],SCL,SDA\n";
  expect_refused({
      {"a header without the link's channels", "Time [s],Channel 0,Channel 1\n0,1,1\n",
       "no clock signal (SCL, CLK) among: Channel 0, Channel 1"},
      {"a time column of another name", "Time [s] since start,SCL,SDA\n",
       ":1: the first column is 'Time [s] since start', not Time [s]"},
      {"the clock twice", header, "the clock and the data signal are one channel, SCL", {"SCL", "scl", ""}},
      {"a time that is no number", header + "0.0,1,1\nsoon,1,0\n", ":3: time 'soon' is no decimal number of seconds"},
      {"a time in another notation", header + "1e-3,1,1\n", ":2: time '1e-3' is no decimal number"},
      {"a time too large", header + "99999999999,1,1\n", ":2: time '99999999999' is no decimal number"},
      {"time going back", header + "0.5,1,1\n0.4,0,1\n", ":3: time '0.4' goes back in time"},
      {"a row too short", header + "0.0,1,1\n0.1,1\n", ":3: 2 columns where the header has 3"},
      {"a row too long", header + "0.0,1,1,1\n", ":2: 4 columns where the header has 3"},
      {"a level other than 0 or 1", header + "0.0,1,high\n", ":2: level 'high' of SDA is neither 0 nor 1"},
      {"a line too long", header + std::string(link::kLogicCsvMaxLine + 1, '0'), ":2: line is longer than"},
      {"a line too long with its end", header + std::string(link::kLogicCsvMaxLine + 1, '0') + "\n",
       ":2: line is longer than"},
      {"lines that end in CR alone", "Time [s],SCL,SDA\r0.0,1,1\r0.1,0,1\r", ":1: a line ends in a lone CR"},
      {"a span beyond 100 days", header + "-8640000,1,1\n8639999.99,0,1\n",
       ":3: time '8639999.99' is more than 100 days after the capture's start"},
      {"more rows than asked for",
       header + "0,1,1\n1,0,1\n2,1,1\n",
       "more than 2 samples, the budget of --max-samples",
       {},
       2},
  });
}

// Without --max-samples, a capture may hold kSamplesPerByte samples for each
// byte on disk, and at least kMinSampleBudget.
TEST(Captures, TheSampleBudgetGrowsWithTheFileSize) {
  const struct {
    std::uintmax_t bytes;
    std::uint64_t budget;
  } cases[] = {{1'000, link::kMinSampleBudget}, {std::uintmax_t{1} << 20, link::kSamplesPerByte << 20}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    const fs::path path = scratch("sized.sr");
    write_file(path, "");
    fs::resize_file(path, c.bytes);
    const link::SampleBudget budget;
    link::SampleCount count(path.string(), budget);
    count.add(c.budget);
    try {
      count.add(1);
      ADD_FAILURE() << "a sample beyond the budget was taken";
    } catch (const link::CaptureError& error) {
      EXPECT_NE(std::string(error.what())
                    .find("more than " + std::to_string(c.budget) + " samples, the budget for a file of " +
                          std::to_string(c.bytes) + " bytes"),
                std::string::npos)
          << error.what();
    }
  }
}

// Before the trigger, Logic 2 gives times below 0: the first row is the
// capture's start.
TEST(Captures, ALogic2ExportThatStartsBeforeItsTriggerStartsAtItsFirstRow) {
  const fs::path path = scratch("trigger.csv");
  // as a spreadsheet program saves it: a byte order mark, and CR LF
  write_file(path, "\xEF\xBB\xBFTime [s],SDA,SCL\r\n-0.001000000,1,0\r\n-0.000500,1,1\r\n0,0,1\r\n0.25,0,0\r\n");
  Recording r;
  const link::CaptureSummary summary = link::read_capture(path.string(), {}, r);
  std::vector<std::tuple<Picoseconds, link::Line, bool>> got;
  for (const link::LineEvent& e : r.lines) got.emplace_back(e.time, e.line, e.level);
  const std::vector<std::tuple<Picoseconds, link::Line, bool>> expected = {{0, link::Line::Clock, false},
                                                                           {0, link::Line::Data, true},
                                                                           {micros(500), link::Line::Clock, true},
                                                                           {micros(1000), link::Line::Data, false},
                                                                           {micros(251'000), link::Line::Clock, false}};
  EXPECT_EQ(got, expected);
  EXPECT_EQ(summary.end, micros(251'000));
  EXPECT_EQ(summary.busy, "");
}

}  // namespace
}  // namespace vistrel::test
