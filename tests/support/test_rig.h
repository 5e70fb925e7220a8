// A rig for tests: an image on the emulated board with everything that
// crosses the link recorded.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "module/module.h"
#include "rig/rig.h"

namespace vistrel::test {

using board::Picoseconds;
using Bytes = std::vector<std::uint8_t>;

struct Recording : link::LineSink, link::FrameSink, module::ModuleLog {
  std::vector<link::LineEvent> lines;
  std::vector<link::Frame> frames;
  std::vector<link::LinkFault> faults;
  std::vector<link::LinkFault> notices;
  std::vector<module::ModuleNote> notes;

  void line_changed(const link::LineEvent& event) override { lines.push_back(event); }
  void frame(const link::Frame& frame) override { frames.push_back(frame); }
  void fault(const link::LinkFault& fault) override { faults.push_back(fault); }
  void notice(const link::LinkFault& notice) override { notices.push_back(notice); }
  void note(const module::ModuleNote& note) override { notes.push_back(note); }
};

// The module's fonts, loaded once for all tests.
const module::FontSet& test_fonts();

// Levels of clock and data at the rising clock edges of lines[from..].
std::vector<bool> data_at_rising_clock(const std::vector<link::LineEvent>& lines, std::size_t from = 0);
std::size_t rising_clock_edges(const std::vector<link::LineEvent>& lines, std::size_t from = 0);
// Data changes while the clock is high.
std::size_t data_changes_with_clock_high(const std::vector<link::LineEvent>& lines, std::size_t from = 0);

// The path of tests/firmware's image `name`, as the build wrote it.
std::string test_image(const std::string& name);

// The words of the image's array `symbol` (its `record`, say) as the run left
// them; none when the image has no such symbol.
std::vector<std::uint32_t> symbol_words(const board::ElfImage& elf, board::Board& board, const std::string& symbol);

// The first fault the core halted on, described; "" when there is none.
std::string first_fault(board::Board& board);

// The word at `address` as a debugger reads it, without side effects; a
// failure of the test where the bus holds nothing there.
std::uint32_t debug_word(board::Board& board, std::uint32_t address);

class TestRig {
 public:
  // Boots `image` (by default the test image, which idles with the link up)
  // until it idles, with the simulated module on the link when `timing` is
  // given, holding the stored bitmaps of the directory `bitmaps` if one is.
  explicit TestRig(const std::string& image = VISTREL_TEST_ELF, rig::RigOptions options = {},
                   std::optional<module::Timing> timing = std::nullopt, const std::string& bitmaps = {});

  rig::Rig& rig() { return rig_; }
  board::Board& board() { return rig_.board(); }
  Recording& recording() { return recording_; }
  module::Module& module() { return *module_; }
  rig::RunEnd boot_end() const { return boot_end_; }

  // Calls `function` and returns once it is back in the idle loop; fails the
  // test when it does not return within `budget` of emulated time.
  void call(const std::string& function, const std::vector<std::uint32_t>& args,
            Picoseconds budget = 200 * board::kPicosPerMilli);
  // Calls a command function and returns the frames it sent.
  std::vector<link::Frame> frames_of(const std::string& function, const std::vector<std::uint32_t>& args,
                                     Picoseconds budget = 200 * board::kPicosPerMilli);
  // Places a byte string (its terminator included) in RAM and returns its address.
  std::uint32_t place(const Bytes& bytes);
  std::uint32_t read_symbol(const std::string& name, unsigned size);

 private:
  board::ElfImage image_;
  rig::Rig rig_;
  Recording recording_;
  std::unique_ptr<module::Module> module_;
  rig::RunEnd boot_end_;
  std::uint32_t next_scratch_;
};

}  // namespace vistrel::test
