// The files a command reads and writes, end to end through vistrel-sim: an
// output never overwrites an input, a failed command leaves every output as it
// was, and a finished one puts each in place whole.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "support/command.h"
#include "view/image_files.h"

namespace vistrel::test {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void write_file(const fs::path& path, const std::string& contents) {
  std::ofstream(path, std::ios::binary) << contents;
}

// Runs vistrel-sim with `args` in `dir`.
CommandResult simulate(const fs::path& dir, const std::string& args) { return run_sim(args, dir); }

// Every file under `dir` with its contents.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    files[entry.path().lexically_relative(dir).string()] = entry.is_regular_file() ? read_file(entry.path()) : "";
  return files;
}

fs::path fresh_dir(const char* name) {
  const fs::path dir = fs::temp_directory_path() / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// Records the demonstration's waveform as `name` in `dir`.
void record_demo(const fs::path& dir, const std::string& name) {
  ASSERT_EQ(simulate(dir, std::string("run ") + VISTREL_ELF + " --vcd " + name).status, 0);
}

TEST(CommandFiles, AnOutputThatIsAnInputIsRefusedBeforeAnythingIsOpened) {
  const fs::path dir = fresh_dir("vistrel-clashing-files");
  fs::copy_file(VISTREL_ELF, dir / "image.elf");
  fs::create_hard_link(dir / "image.elf", dir / "hard.elf");
  fs::create_symlink("image.elf", dir / "link.elf");
  fs::create_directories(dir / "sub");
  fs::create_directories(dir / "bitmaps");
  write_file(dir / "bitmaps/1.pbm", "P1\n1 1\n1\n");
  write_file(dir / "capture.vcd", "$timescale 1us $end\n");
  const auto before = snapshot(dir);

  const std::string refused = ": an output may not overwrite an input";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"run image.elf --vcd image.elf", "--vcd image.elf is the image image.elf" + refused},
      {"run image.elf --frames sub/../image.elf", "--frames sub/../image.elf is the image image.elf" + refused},
      {"run image.elf --png link.elf", "--png link.elf is the image image.elf" + refused},
      {"run link.elf --vcd hard.elf", "--vcd hard.elf is the image link.elf" + refused},
      {"decode capture.vcd --frames capture.vcd", "--frames capture.vcd is the waveform capture.vcd" + refused},
      {"run image.elf --bitmaps bitmaps --png ./bitmaps/1.pbm",
       "--png ./bitmaps/1.pbm is the bitmap file bitmaps/1.pbm" + refused},
      {"run image.elf --frames out.txt --vcd ./sub/../out.txt",
       "--frames out.txt and --vcd ./sub/../out.txt are one file: each output needs its own"},
  };
  for (const auto& [args, error] : cases) {
    const CommandResult result = simulate(dir, args);
    EXPECT_EQ(result.status, 2) << args;
    EXPECT_EQ(result.errors, "vistrel-sim: " + error + "\n") << args;
    EXPECT_EQ(snapshot(dir), before) << args;
  }
}

TEST(CommandFiles, AFailedCommandLeavesItsOutputsAsTheyWere) {
  const fs::path dir = fresh_dir("vistrel-failed-command");
  // the whole demonstration, then a time stamp that goes back
  record_demo(dir, "broken.vcd");
  std::ofstream(dir / "broken.vcd", std::ios::app) << "#0\n";
  write_file(dir / "frames.txt", "the frame log of an earlier run\n");
  write_file(dir / "screen.png", "the picture of an earlier run");
  // expected pictures that are none, found before the run writes anything
  view::write_png((dir / "small.png").string(), view::RgbImage{10, 10, std::vector<std::uint8_t>(300)});
  write_file(dir / "text.png", "not a picture");
  fs::create_directories(dir / "directory.png");
  ASSERT_EQ(::mkfifo((dir / "fifo.png").c_str(), 0644), 0);
  fs::copy_file(VISTREL_SOURCE_DIR "/tests/golden/demo_screen.png", dir / "golden.png");
  fs::create_directories(dir / "golden.diff.png");
  const auto before = snapshot(dir);

  const std::string run = std::string("run ") + VISTREL_ELF + " --frames frames.txt --png screen.png --vcd new.vcd";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"decode broken.vcd --frames frames.txt --png screen.png", "goes back"},
      {std::string("run ") + VISTREL_ELF + " --frames frames.txt --png no-such-directory/screen.png",
       "no-such-directory/screen.png: cannot write the file"},
      {run + " --expect-png small.png", "small.png: the picture is 10 by 10 pixels"},
      {run + " --expect-png text.png", "text.png: cannot read the PNG file"},
      {run + " --expect-png directory.png", "directory.png: is a directory, not a PNG picture of the panel"},
      {run + " --expect-png fifo.png", "fifo.png: is no regular file, not a PNG picture of the panel"},
      {run + " --expect-png golden.png", "golden.diff.png: cannot write the file: it is a directory"},
  };
  for (const auto& [args, error] : cases) {
    const CommandResult result = simulate(dir, args);
    EXPECT_EQ(result.status, 2) << args;
    EXPECT_NE(result.errors.find(error), std::string::npos) << result.errors;
    if (args.starts_with("run")) {
      EXPECT_EQ(result.output, "") << args;  // not a frame: the run never started
    }
    EXPECT_EQ(snapshot(dir), before) << args;
  }
}

// A place for an output that cannot be searched or resolved is refused as
// that, not taken for one file with another output there.
TEST(CommandFiles, AnOutputWhereNoFileCanBeIsRefusedAsThat) {
  const fs::path dir = fresh_dir("vistrel-unreachable-outputs");
  fs::create_symlink("loop", dir / "loop");
  write_file(dir / "file", "");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"--frames loop/a.txt --vcd loop/b.vcd", "loop/a.txt: cannot write the file: Too many levels of symbolic links"},
      {"--frames file/a.txt --vcd file/b.vcd", "file/a.txt: cannot write the file: Not a directory"},
  };
  for (const auto& [args, error] : cases) {
    const CommandResult result = simulate(dir, std::string("run ") + VISTREL_ELF + " " + args);
    EXPECT_EQ(result.status, 2) << args;
    EXPECT_NE(result.errors.find(error), std::string::npos) << result.errors;
    EXPECT_EQ(result.errors.find("are one file"), std::string::npos) << result.errors;
  }
}

TEST(CommandFiles, AFinishedCommandPutsEachOutputInPlaceKeepingItsModeAndLinks) {
  const fs::path dir = fresh_dir("vistrel-finished-command");
  write_file(dir / "frames.txt", "the frame log of an earlier run\n");
  fs::permissions(dir / "frames.txt", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  fs::create_directories(dir / "pictures");
  fs::create_symlink("pictures/screen.png", dir / "screen.png");
  record_demo(dir, "demo.vcd");

  const CommandResult result = simulate(dir, "decode demo.vcd --frames frames.txt --png screen.png");
  EXPECT_EQ(result.status, 0) << result.errors;
  EXPECT_NE(read_file(dir / "frames.txt").find(" us  00 13 FF\n"), std::string::npos);
  EXPECT_EQ(fs::status(dir / "frames.txt").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_TRUE(fs::is_symlink(dir / "screen.png"));
  EXPECT_EQ(read_file(dir / "pictures/screen.png").substr(1, 3), "PNG");
  const std::set<std::string> files = [&] {
    std::set<std::string> names;
    for (const auto& [name, contents] : snapshot(dir)) names.insert(name);
    return names;
  }();
  EXPECT_EQ(files, (std::set<std::string>{"demo.vcd", "frames.txt", "pictures", "pictures/screen.png", "screen.png"}));

  // outputs that are no regular file are written as they are
  EXPECT_EQ(simulate(dir, "decode demo.vcd --frames /dev/null --png /dev/null").status, 0);
}

TEST(CommandFiles, BitmapFilesPassedOverAreWarnedOf) {
  const fs::path dir = fresh_dir("vistrel-warned-bitmaps");
  fs::create_directories(dir / "bitmaps");
  write_file(dir / "bitmaps/65536.pbm", "P1\n1 1\n1\n");
  write_file(dir / "bitmaps/7.PBM", "P1\n1 1\n1\n");
  const CommandResult result = simulate(dir, std::string("run ") + VISTREL_ELF + " --bitmaps bitmaps");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.errors.rfind("vistrel-sim: bitmaps/65536.pbm: skipped: the number is above 65535\n", 0), 0u)
      << result.errors;
  EXPECT_EQ(result.errors.find("7.PBM"), std::string::npos) << result.errors;
}

}  // namespace
}  // namespace vistrel::test
