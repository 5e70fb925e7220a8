// The sessions docs/debugging.md shows are true: each block after a
// "<!-- gdb session of IMAGE; examples: ... -->" line is run, its "(gdb) "
// lines as GDB's commands against the image under the server, and each other
// line must come out of GDB in that order, the values listed as examples
// aside. GDB's paths are shown relative to the source tree.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "gdb/debug_session.h"
#include "support/command.h"
#include "support/outside_tools.h"

namespace vistrel::test {
namespace {

struct Session {
  std::string image;  // "the demonstration" or "the debug build"
  std::vector<std::string> examples;
  std::vector<std::string> commands;
  std::vector<std::string> shown;
};

std::vector<Session> sessions(const std::string& page) {
  static const std::regex marker("^<!-- gdb session of (.+); examples: (.*) -->$");
  std::vector<Session> found;
  std::istringstream lines(page);
  for (std::string line; std::getline(lines, line);) {
    std::smatch match;
    if (!std::regex_match(line, match, marker)) continue;
    Session session{match[1], {}, {}, {}};
    std::istringstream examples(match[2].str());
    for (std::string example; examples >> example;) session.examples.push_back(example);
    std::getline(lines, line);  // the fence
    while (std::getline(lines, line) && line != "```") {
      if (line.rfind("(gdb) ", 0) == 0) {
        session.commands.push_back(line.substr(6));
      } else {
        session.shown.push_back(line);
      }
    }
    found.push_back(session);
  }
  return found;
}

bool word_character(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_'; }

// The shown line as a pattern: literal, but for the example values, each of
// which stands for any value there.
std::regex pattern(const std::string& shown, const std::vector<std::string>& examples) {
  static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
  std::string text;
  for (std::size_t at = 0; at < shown.size();) {
    bool replaced = false;
    for (const std::string& example : examples) {
      const std::size_t end = at + example.size();
      if (shown.compare(at, example.size(), example) != 0) continue;
      if ((at > 0 && word_character(shown[at - 1])) || (end < shown.size() && word_character(shown[end]))) continue;
      text += "\\S+";
      at = end;
      replaced = true;
      break;
    }
    if (replaced) continue;
    text += std::regex_replace(std::string(1, shown[at]), special, "\\$&");
    ++at;
  }
  return std::regex(text);
}

std::string relative_paths(std::string output) {
  const std::string prefix = std::string(VISTREL_SOURCE_DIR) + "/";
  for (std::size_t at; (at = output.find(prefix)) != std::string::npos;) output.erase(at, prefix.size());
  return output;
}

TEST(DebuggingPage, EverySessionItShowsIsWhatGdbSays) {
  REQUIRE_TOOL("gdb-multiarch");
  std::ifstream in(VISTREL_SOURCE_DIR "/docs/debugging.md");
  const std::vector<Session> all = sessions(std::string(std::istreambuf_iterator<char>(in), {}));
  ASSERT_FALSE(all.empty()) << "docs/debugging.md shows sessions";
  std::string debug_image;
  for (const Session& session : all) {
    SCOPED_TRACE("the session of " + session.image + " starting " + session.commands.front());
    std::string image = VISTREL_ELF;
    if (session.image == "the debug build") {
      std::string failure;
      if (debug_image.empty())
        debug_image = build_debug_image((process_directory("debugging_page") / "firmware").string(), failure);
      ASSERT_FALSE(debug_image.empty()) << failure;
      image = debug_image;
    } else {
      ASSERT_EQ(session.image, "the demonstration");
    }
    SimUnderDebugger sim(image);
    ASSERT_NE(sim.port(), 0) << sim.output();
    const std::string out = relative_paths(run_gdb(sim.port(), session.commands, {image, ""}));
    std::istringstream said(out);
    std::string line;
    for (const std::string& shown : session.shown) {
      const std::regex expected = pattern(shown, session.examples);
      bool found = false;
      while (!found && std::getline(said, line)) found = std::regex_match(line, expected);
      ASSERT_TRUE(found) << "GDB does not say, where the page shows it:\n" << shown << "\nGDB said:\n" << out;
    }
    EXPECT_EQ(sim.wait(), 0) << sim.output();
  }
}

}  // namespace
}  // namespace vistrel::test
