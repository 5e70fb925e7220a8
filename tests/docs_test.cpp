// The documentation stays true: every page of docs/ is linked from the
// README, every link between pages leads to a file, and every shell block
// fenced as `sh` runs as written, the blocks of a page in order in a
// directory of its own where build/, docs/, examples/, decoders/ and tests/ are
// those of this tree. Blocks that need a board, root or a build of their own
// are fenced as `shell` and not run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "support/command.h"

namespace vistrel::test {
namespace {

namespace fs = std::filesystem;

const fs::path kSource = VISTREL_SOURCE_DIR;

std::string text_of(const fs::path& file) {
  std::ifstream in(file);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<fs::path> pages() {
  std::vector<fs::path> found = {kSource / "README.md"};
  for (const auto& entry : fs::directory_iterator(kSource / "docs"))
    if (entry.path().extension() == ".md") found.push_back(entry.path());
  return found;
}

// The blocks fenced as ```sh, in the page's order.
std::vector<std::string> sh_blocks(const std::string& page) {
  std::vector<std::string> blocks;
  std::istringstream in(page);
  std::string line, block;
  bool inside = false, runnable = false;
  while (std::getline(in, line)) {
    if (line.rfind("```", 0) == 0) {
      if (inside && runnable) blocks.push_back(block);
      runnable = !inside && line == "```sh";
      inside = !inside;
      block.clear();
    } else if (inside) {
      block += line + '\n';
    }
  }
  return blocks;
}

TEST(Docs, EveryPageIsLinkedFromTheReadmeAndEveryLinkLeadsToAFile) {
  const std::string readme = text_of(kSource / "README.md");
  const std::regex link(R"(\]\(([^)#\s]+)(#[^)]*)?\))");
  for (const fs::path& page : pages()) {
    SCOPED_TRACE(page.filename().string());
    if (page.filename() != "README.md") {
      EXPECT_NE(readme.find("(docs/" + page.filename().string() + ")"), std::string::npos) << "not linked";
    }
    const std::string text = text_of(page);
    for (std::sregex_iterator it(text.begin(), text.end(), link), end; it != end; ++it) {
      const std::string target = (*it)[1];
      if (target.find("://") != std::string::npos) continue;
      EXPECT_TRUE(fs::exists(page.parent_path() / target)) << target;
    }
  }
}

TEST(Docs, ShellBlocksRunAsWritten) {
  for (const fs::path& page : pages()) {
    SCOPED_TRACE(page.filename().string());
    const fs::path directory = process_directory("vistrel-docs") / page.stem();
    fs::create_directories(directory);
    for (const char* tree : {"docs", "examples", "decoders", "tests"})
      fs::create_directory_symlink(kSource / tree, directory / tree);
    fs::create_directory_symlink(VISTREL_BUILD_DIR, directory / "build");
    int n = 0;
    for (const std::string& block : sh_blocks(text_of(page))) {
      const fs::path script = directory / ("block-" + std::to_string(++n) + ".sh");
      std::ofstream(script) << block;
      const CommandResult run = run_shell("env -u COLUMNS bash -e -o pipefail " + script.string(), directory);
      EXPECT_EQ(run.status, 0) << "block " << n << ":\n" << block << run.output << run.errors;
    }
  }
}

}  // namespace
}  // namespace vistrel::test
