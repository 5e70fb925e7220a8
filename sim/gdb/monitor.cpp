/*
 * Turns one monitor command into console text. The line is trimmed and split at its first space,
 * and a known word with arguments it does not take falls through to the unknown-command reply with
 * the help. Nothing is reset here: the flag in the answer leaves that to the caller.
 */
#include "monitor.h"

#include <cstdio>

namespace vistrel::gdb {

namespace {

constexpr const char* kHelp =
    "monitor time     emulated time since power-on (it stands still while the core is halted)\n"
    "monitor reset    the board and the module from power-on; the core waits at the reset vector\n"
    "monitor frames   the frames decoded on the link so far\n";

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n')) text.remove_suffix(1);
  return text;
}

}  // namespace

// Division and remainder stay in integers, so no picosecond is rounded away. The remainder is
// padded to nine digits because it counts billionths of a millisecond: 1,500,000 ps gives 0 and
// 1500000, printed as "0.001500000 ms".
std::string milliseconds(board::Picoseconds t) {
  char text[48];
  std::snprintf(text, sizeof text, "%llu.%09llu ms", static_cast<unsigned long long>(t / board::kPicosPerMilli),
                static_cast<unsigned long long>(t % board::kPicosPerMilli));
  return text;
}

MonitorAnswer monitor(std::string_view command, board::Board& board, const std::string& frames) {
  const std::string_view line = trimmed(command);
  // Without a space, find returns npos and substr cuts that to the length of the line, so word is
  // the whole line and rest is empty.
  const std::string_view word = line.substr(0, line.find(' '));
  const std::string_view rest = trimmed(line.substr(word.size()));
  if (word == "time" && rest.empty()) {
    char hclk[48];
    std::snprintf(hclk, sizeof hclk, ", HCLK %.6g MHz\n", board.rcc().hclk_hz() / 1e6);
    return {"emulated time " + milliseconds(board.now()) + hclk};
  }
  // "reset halt" and "reset init" too, as editors send them: the core always waits after a reset
  if (word == "reset" && (rest.empty() || rest == "halt" || rest == "init"))
    return {"the board and the module are back at power-on; the core waits at the reset vector\n", true};
  if (word == "frames" && rest.empty()) return {frames.empty() ? "no frames decoded yet\n" : frames};
  if (word == "help" || word.empty()) return {kHelp};
  return {"unknown monitor command '" + std::string(line) + "'\n" + kHelp};
}

}  // namespace vistrel::gdb
