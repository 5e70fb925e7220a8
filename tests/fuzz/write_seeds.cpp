// Writes the seed corpora of the fuzz targets from real traces: the
// demonstration from reset and every command of the test image, as the
// waveform (VCD) and as frames, and the fixture bitmaps as PNG and raw PBM.
// The ELF seeds are the images themselves (see `make fuzz-seeds`).
//   write_seeds CORPUS_DIR
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "frame_stream.h"
#include "fuzz_module.h"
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

void write_file(const fs::path& path, const fuzz::Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out.flush()) throw std::runtime_error(path.string() + ": cannot write");
}

void write_stream(const fs::path& path, const std::vector<fuzz::Bytes>& frames) {
  fuzz::Bytes stream;
  for (const fuzz::Bytes& frame : frames) fuzz::append_frame(stream, frame);
  write_file(path, stream);
}

// Runs `image` from reset with the module on the link, then calls `function`
// (if any) from its idle loop; writes the waveform and returns the frames.
std::vector<fuzz::Bytes> record(const std::string& image_path, const char* function, const fs::path& vcd_path) {
  const board::ElfImage image = board::ElfImage::load(image_path);
  rig::Rig rig(image);
  module::Module module(fuzz::fonts(), module::Timing{}, &rig.busy());
  Frames frames;
  rig.add_frame_sink(frames);
  rig.add_frame_sink(module);
  std::ofstream vcd_file(vcd_path);
  link::VcdWriter vcd(vcd_file, false, false, rig.busy().reported_level());
  rig.add_line_sink(vcd);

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
  for (const char* target : {"vcd", "frames", "bitmap"}) fs::create_directories(corpus / target);
  try {
    write_stream(corpus / "frames" / "demo", record(VISTREL_ELF, nullptr, corpus / "vcd" / "demo.vcd"));
    const auto commands = record(VISTREL_TEST_ELF, "every_command", corpus / "vcd" / "every_command.vcd");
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
  } catch (const std::exception& error) {
    std::cerr << "write_seeds: " << error.what() << '\n';
    return 1;
  }
  return 0;
}
