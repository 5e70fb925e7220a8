#include "support/test_rig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "view/bitmap_files.h"

namespace vistrel::test {

namespace {
// Strings for calls go at the top of RAM, clear of the static data and stack.
constexpr std::uint32_t kScratchBase = board::Board::kRamBase + 16 * 1024;
}  // namespace

std::string test_image(const std::string& name) { return std::string(VISTREL_FIRMWARE_DIR) + "/" + name + ".elf"; }

std::vector<std::uint32_t> symbol_words(const board::ElfImage& elf, board::Board& board, const std::string& symbol) {
  std::vector<std::uint32_t> words;
  if (const auto array = elf.symbol(symbol))
    for (std::uint32_t offset = 0; offset < array->size; offset += 4)
      words.push_back(board.read_word(array->address + offset));
  return words;
}

std::string first_fault(board::Board& board) { return board.faults().empty() ? "" : board.describe(board.faults()[0]); }

std::uint32_t debug_word(board::Board& board, std::uint32_t address) {
  const std::vector<std::uint8_t> bytes = board.debug_read(address, 4);
  EXPECT_EQ(bytes.size(), 4u) << std::hex << address;
  std::uint32_t value = 0;
  std::memcpy(&value, bytes.data(), std::min<std::size_t>(bytes.size(), 4));
  return value;
}

std::vector<bool> data_at_rising_clock(const std::vector<link::LineEvent>& lines, std::size_t from) {
  std::vector<bool> samples;
  bool data = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const link::LineEvent& e = lines[i];
    if (e.line == link::Line::Data) data = e.level;
    if (i >= from && e.line == link::Line::Clock && e.level) samples.push_back(data);
  }
  return samples;
}

std::size_t rising_clock_edges(const std::vector<link::LineEvent>& lines, std::size_t from) {
  return data_at_rising_clock(lines, from).size();
}

std::size_t data_changes_with_clock_high(const std::vector<link::LineEvent>& lines, std::size_t from) {
  std::size_t count = 0;
  bool clock = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const link::LineEvent& e = lines[i];
    if (e.line == link::Line::Clock) clock = e.level;
    if (i >= from && e.line == link::Line::Data && clock) ++count;
  }
  return count;
}

const module::FontSet& test_fonts() { return module::FontSet::built_in(); }

TestRig::TestRig(const std::string& image, rig::RigOptions options, std::optional<module::Timing> timing,
                 const std::string& bitmaps)
    : image_(board::ElfImage::load(image)), rig_(image_, options), next_scratch_(kScratchBase) {
  rig_.add_line_sink(recording_);
  rig_.add_frame_sink(recording_);
  if (timing) {
    module_ = std::make_unique<module::Module>(test_fonts(), *timing, &rig_.busy());
    module_->set_log(&recording_);
    rig_.add_frame_sink(*module_);
    if (!bitmaps.empty()) view::load_bitmaps(bitmaps, module_->bitmaps());
  }
  // long enough for the demonstration at a ninth of the speed
  boot_end_ = rig_.run(board::millis(20'000), board::millis(12'000));
  EXPECT_EQ(boot_end_, rig::RunEnd::Idle) << "the image did not reach its idle loop";
}

void TestRig::call(const std::string& function, const std::vector<std::uint32_t>& args, Picoseconds budget) {
  EXPECT_TRUE(rig_.call(function, args, board().now() + budget))
      << function << " did not return; stopped at " << board().where(board().pc());
  for (const board::FirmwareFault& fault : board().faults()) ADD_FAILURE() << board().describe(fault);
}

std::vector<link::Frame> TestRig::frames_of(const std::string& function, const std::vector<std::uint32_t>& args,
                                            Picoseconds budget) {
  const std::size_t before = recording_.frames.size();
  call(function, args, budget);
  EXPECT_TRUE(recording_.faults.empty()) << recording_.faults.front().what;
  return {recording_.frames.begin() + static_cast<std::ptrdiff_t>(before), recording_.frames.end()};
}

std::uint32_t TestRig::place(const Bytes& bytes) {
  const std::uint32_t address = next_scratch_;
  board().write_bytes(address, bytes);
  next_scratch_ += static_cast<std::uint32_t>(bytes.size() + 3) & ~3u;
  return address;
}

std::uint32_t TestRig::read_symbol(const std::string& name, unsigned size) {
  const auto symbol = image_.symbol(name);
  if (!symbol) {
    ADD_FAILURE() << "no symbol " << name;
    return 0;
  }
  const std::uint32_t word = board().read_word(symbol->address & ~3u);
  const unsigned shift = (symbol->address & 3u) * 8;
  return size == 4 ? word : (word >> shift) & ((1u << (size * 8)) - 1);
}

}  // namespace vistrel::test
