// The recipe of "In this tree" in docs/applications.md, as the page writes
// it, on a copy of the sources as a fresh clone has them: an application of
// one's own built, run live, its golden picture recorded by its own screen
// test through CTest, then checked. The recipe builds the copy from scratch,
// so CTest runs this case apart, with a time limit of its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/command.h"
#include "view/panel_picture.h"

namespace vistrel::test {
namespace {

namespace fs = std::filesystem;

std::string text_of(const fs::path& file) {
  std::ifstream in(file);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The first ```shell block under the page's heading.
std::string shell_block_under(const std::string& page, const std::string& heading) {
  const std::size_t section = page.find("\n" + heading + "\n");
  if (section == std::string::npos) return {};
  const std::size_t start = page.find("\n```shell\n", section);
  if (start == std::string::npos) return {};
  const std::size_t from = start + 10;
  return page.substr(from, page.find("\n```\n", from) + 1 - from);
}

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) ++n;
  return n;
}

TEST(Recipe, InThisTreeRunsAsWrittenOnAFreshCopy) {
  const std::string recipe =
      shell_block_under(text_of(fs::path(VISTREL_SOURCE_DIR) / "docs/applications.md"), "## In this tree");
  ASSERT_NE(recipe.find("vistrel_screen_test(hello"), std::string::npos) << recipe;
  const fs::path copy = process_directory("vistrel-recipe") / "tree";
  fs::create_directories(copy);
  const CommandResult copied =
      run_shell("tar -C '" VISTREL_SOURCE_DIR "' --exclude=./build --exclude=./.git -cf - . | tar -xf -", copy);
  ASSERT_EQ(copied.status, 0) << copied.errors;
  ASSERT_FALSE(fs::exists(copy / "examples/hello"))
      << "examples/hello is in " VISTREL_SOURCE_DIR
         ", as the recipe leaves it: a fresh clone has none; remove it, "
         "and its lines in examples/CMakeLists.txt, to run the recipe again";
  std::ofstream(copy / "recipe.sh") << recipe;

  // no terminal: --live runs at its pace to the end; the outer make's and
  // CTest's settings stay out of the recipe's own
  const CommandResult run = run_shell(
      "env -u COLUMNS -u LINES -u MAKEFLAGS -u MFLAGS -u MAKELEVEL -u VISTREL_UPDATE_EXPECTED JOBS=4 "
      "bash -e -o pipefail recipe.sh < /dev/null > recipe.log 2>&1",
      copy);
  const std::string log = text_of(copy / "recipe.log");
  ASSERT_EQ(run.status, 0) << recipe << log.substr(log.size() - std::min<std::size_t>(log.size(), 6000));
  EXPECT_NE(log.find("the firmware is idle"), std::string::npos) << "the live run's summary";
  EXPECT_EQ(count(log, "100% tests passed, 0 tests failed out of 1\n"), 2u) << "recorded, then checked";
  const module::Panel recorded = view::read_panel_picture((copy / "examples/hello/screen.png").string()).dots;
  int lit = 0;
  for (int y = 0; y < module::Panel::kHeight; ++y)
    for (int x = 0; x < module::Panel::kWidth; ++x) lit += recorded.dot(x, y);
  EXPECT_GT(lit, 100) << "the text and the circle";

  // A case with ARGS records the screen it checks: that of its own options,
  // which a run without them does not show.
  const fs::path golden = copy / "tests/golden/example_bitmaps.png";
  const auto before = fs::last_write_time(golden);
  const CommandResult update =
      run_shell("VISTREL_UPDATE_EXPECTED=1 ctest --test-dir build -R '^example_bitmaps$'", copy);
  EXPECT_EQ(update.status, 0) << update.output;
  EXPECT_NE(fs::last_write_time(golden), before) << "written again";
  EXPECT_EQ(view::read_panel_picture(golden.string()).dots,
            view::read_panel_picture(VISTREL_GOLDEN_DIR "/example_bitmaps.png").dots);
  EXPECT_NE(
      run_shell("build/sim/vistrel-sim run build/firmware/Bitmaps.elf --expect-png " + golden.string(), copy).status,
      0);
}

}  // namespace
}  // namespace vistrel::test
