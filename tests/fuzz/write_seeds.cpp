// Writes the seed corpora of the fuzz targets from real traces: the
// demonstration from reset and every command of the test image, as the
// waveform (VCD, a Logic 2 CSV export, the entries of a sigrok session) and
// as frames; the fixture bitmaps as PNG and raw PBM; the golden pictures as
// expected pictures; a debugger's sessions with the demonstration as the
// bytes it sends. The image readers also get handmade PNG and PBM files
// (image_seeds.h). The ELF seeds are the images themselves, and the sigrok
// sessions are the VCD seeds converted (see `make fuzz-seeds`).
//   write_seeds CORPUS_DIR
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "frame_stream.h"
#include "fuzz_module.h"
#include "gdb/packet.h"
#include "image_seeds.h"
#include "link/vcd_writer.h"
#include "rig/rig.h"
#include "view/image_files.h"

using namespace vistrel;
namespace fs = std::filesystem;

namespace {

struct Frames : link::FrameSink {
  std::vector<fuzz::Bytes> bytes;
  void frame(const link::Frame& frame) override { bytes.push_back(frame.bytes); }
  void fault(const link::LinkFault& fault) override { throw std::runtime_error("link fault: " + fault.what); }
};

// The levels of the link's lines after each change.
struct Levels : link::LineSink {
  struct Row {
    board::Picoseconds time;
    bool clock, data, busy;
  };
  std::vector<Row> rows;
  Row now{0, true, true, true};
  void line_changed(const link::LineEvent& e) override {
    (e.line == link::Line::Clock ? now.clock : e.line == link::Line::Data ? now.data : now.busy) = e.level;
    now.time = e.time;
    if (!rows.empty() && rows.back().time == e.time) rows.pop_back();
    rows.push_back(now);
  }
};

void write_file(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out.flush()) throw std::runtime_error(path.string() + ": cannot write");
}

void write_file(const fs::path& path, const fuzz::Bytes& bytes) {
  write_file(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// The changes as Logic 2 exports them: a row a change, seconds to the ns.
void write_csv(const fs::path& path, const Levels& levels) {
  std::string csv = "Time [s],SCL,SDA,BUSY\n";
  for (const Levels::Row& row : levels.rows) {
    char line[64];
    std::snprintf(line, sizeof line, "%llu.%09llu,%d,%d,%d\n",
                  static_cast<unsigned long long>(row.time / 1'000'000'000'000),
                  static_cast<unsigned long long>(row.time % 1'000'000'000'000 / 1000), row.clock, row.data, row.busy);
    csv += line;
  }
  write_file(path, csv);
}

// A stretch of the changes as the session target takes its entries: the
// metadata, then a chunk of samples at 1 MHz, one byte each.
void write_session_entries(const fs::path& path, const Levels& levels, std::size_t samples) {
  std::string entries =
      "[global]\nsigrok version=0.5.2\n\n[device 1]\ncapturefile=logic-1\ntotal probes=3\nsamplerate=1 MHz\n"
      "total analog=0\nprobe1=SCL\nprobe2=SDA\nprobe3=BUSY\nunitsize=1\n\n--\nversion\n2\n--\nlogic-1-1\n";
  const board::Picoseconds start = levels.rows.at(std::min<std::size_t>(10, levels.rows.size() - 1)).time;
  std::size_t row = 0;
  for (std::size_t i = 0; i < samples; ++i) {
    const board::Picoseconds t = start + board::micros(i);
    while (row + 1 < levels.rows.size() && levels.rows[row + 1].time <= t) ++row;
    const Levels::Row& r = levels.rows[row];
    entries += static_cast<char>(r.clock | r.data << 1 | r.busy << 2);
  }
  write_file(path, entries);
}

// What a debugger sends in a session, each packet framed with its checksum;
// "^C" is the interrupt byte.
void write_debugger_session(const fs::path& path, const std::vector<std::string>& packets) {
  std::string bytes = "+";
  for (const std::string& packet : packets) bytes += packet == "^C" ? "\x03" : gdb::frame_packet(packet) + "+";
  write_file(path, bytes);
}

void write_stream(const fs::path& path, const std::vector<fuzz::Bytes>& frames) {
  fuzz::Bytes stream;
  for (const fuzz::Bytes& frame : frames) fuzz::append_frame(stream, frame);
  write_file(path, stream);
}

// Runs `image` from reset with the module on the link, then calls `function`
// (if any) from its idle loop; writes the waveform and returns the frames.
std::vector<fuzz::Bytes> record(const std::string& image_path, const char* function, const fs::path& vcd_path,
                                Levels& levels) {
  const board::ElfImage image = board::ElfImage::load(image_path);
  rig::Rig rig(image);
  module::Module module(fuzz::fonts(), module::Timing{}, &rig.busy());
  Frames frames;
  rig.add_frame_sink(frames);
  rig.add_frame_sink(module);
  std::ofstream vcd_file(vcd_path);
  link::VcdWriter vcd(vcd_file, false, false, rig.busy().reported_level());
  rig.add_line_sink(vcd);
  rig.add_line_sink(levels);

  if (rig.run(board::millis(5000), board::millis(2000)) != rig::RunEnd::Idle)
    throw std::runtime_error(image_path + ": did not reach its idle loop");
  if (function && !rig.call(function, {}, rig.board().now() + board::millis(2000)))
    throw std::runtime_error(image_path + ": " + function + " did not return");
  rig.finish();
  vcd.finish(rig.board().now());
  if (!vcd_file.flush()) throw std::runtime_error(vcd_path.string() + ": cannot write");
  return frames.bytes;
}

// A PBM file in its raw form: P4, eight dots a byte, rows padded to bytes.
void write_raw_pbm(const fs::path& path, const module::Bitmap& bitmap) {
  const std::string header = "P4\n" + std::to_string(bitmap.width) + " " + std::to_string(bitmap.height) + "\n";
  fuzz::Bytes bytes(header.begin(), header.end());
  for (int y = 0; y < bitmap.height; ++y)
    for (int x = 0; x < bitmap.width; x += 8) {
      std::uint8_t byte = 0;
      for (int bit = 0; bit < 8; ++bit)
        if (x + bit < bitmap.width && bitmap.lit(x + bit, y)) byte |= static_cast<std::uint8_t>(0x80 >> bit);
      bytes.push_back(byte);
    }
  write_file(path, bytes);
}

void write_png(const fs::path& path, const module::Bitmap& bitmap) {
  view::RgbImage image{bitmap.width, bitmap.height, {}};
  for (const bool lit : bitmap.dots) image.rgb.insert(image.rgb.end(), 3, lit ? 0xFF : 0x00);
  view::write_png(path.string(), image);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: write_seeds CORPUS_DIR\n";
    return 2;
  }
  const fs::path corpus = argv[1];
  for (const char* target : {"vcd", "frames", "bitmap", "csv", "session", "expected_png", "gdb"})
    fs::create_directories(corpus / target);
  try {
    Levels demo, every;
    write_stream(corpus / "frames" / "demo", record(VISTREL_ELF, nullptr, corpus / "vcd" / "demo.vcd", demo));
    const auto commands = record(VISTREL_TEST_ELF, "every_command", corpus / "vcd" / "every_command.vcd", every);
    write_csv(corpus / "csv" / "demo.csv", demo);
    write_csv(corpus / "csv" / "every_command.csv", every);
    write_session_entries(corpus / "session" / "demo_entries", demo, 40'000);
    write_session_entries(corpus / "session" / "every_command_entries", every, 40'000);
    for (const auto& entry : fs::directory_iterator(VISTREL_GOLDEN))
      fs::copy_file(entry.path(), corpus / "expected_png" / entry.path().filename(),
                    fs::copy_options::overwrite_existing);
    write_debugger_session(corpus / "gdb" / "connect_and_continue",
                           {"qSupported:multiprocess+;swbreak+;hwbreak+;qRelocInsn+",
                            "vMustReplyEmpty",
                            "QStartNoAckMode",
                            "Hg0",
                            "qXfer:features:read:target.xml:0,ffb",
                            "qXfer:memory-map:read::0,ffb",
                            "qTStatus",
                            "?",
                            "qfThreadInfo",
                            "qsThreadInfo",
                            "qAttached",
                            "Hc-1",
                            "qC",
                            "g",
                            "qSymbol::",
                            "m8000000,40",
                            "vCont?",
                            "vCont;c:p1.-1",
                            "^C",
                            "c",
                            "D;1"});
    write_debugger_session(corpus / "gdb" / "break_step_watch", {"qSupported",
                                                                 "?",
                                                                 "g",
                                                                 "Z0,8000100,2",
                                                                 "c",
                                                                 "z0,8000100,2",
                                                                 "s",
                                                                 "vCont;s:1",
                                                                 "p f",
                                                                 "P0=01000000",
                                                                 "m20000000,100",
                                                                 "M20000000,4:deadbeef",
                                                                 "X20000010,2:ab",
                                                                 "Z2,20000000,4",
                                                                 "c",
                                                                 "z2,20000000,4",
                                                                 "Z3,20000004,2",
                                                                 "Z4,20000008,1",
                                                                 "C05",
                                                                 "S05;8000000",
                                                                 "G" + std::string(17 * 8, '0'),
                                                                 "qRcmd,74696d65",
                                                                 "qRcmd,6672616d6573",
                                                                 "k"});
    write_debugger_session(corpus / "gdb" / "load_and_reset",
                           {"qSupported", "vFlashErase:08000000,400", "vFlashWrite:08000000:\x01\x02}]", "vFlashDone",
                            "qRcmd,7265736574", "c"});
    write_stream(corpus / "frames" / "every_command", commands);
    for (std::size_t i = 0; i < commands.size(); ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "command_%02zu_%02X", i, commands[i].at(1));
      write_stream(corpus / "frames" / name, {commands[i]});
    }
    for (const auto& [number, bitmap] : fuzz::fixture_bitmaps()) {
      write_png(corpus / "bitmap" / (std::to_string(number) + ".png"), bitmap);
      write_raw_pbm(corpus / "bitmap" / (std::to_string(number) + "_raw.pbm"), bitmap);
    }
    for (const auto& entry : fs::directory_iterator(VISTREL_FIXTURES "/bitmaps"))
      fs::copy_file(entry.path(), corpus / "bitmap" / entry.path().filename(), fs::copy_options::overwrite_existing);
    for (const fuzz::Seed& seed : fuzz::bitmap_seeds()) write_file(corpus / "bitmap" / seed.name, seed.bytes);
    for (const fuzz::Seed& seed : fuzz::expected_png_seeds())
      write_file(corpus / "expected_png" / seed.name, seed.bytes);
  } catch (const std::exception& error) {
    std::cerr << "write_seeds: " << error.what() << '\n';
    return 1;
  }
  return 0;
}
