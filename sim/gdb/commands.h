// Answers the debugger's packets while the core is halted: registers,
// memory, flash, breakpoints, watchpoints, queries and monitor commands.
// Packets that run the core, detach, kill or reset are passed on to the
// server as what it is to do next.
#pragma once

#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "board/board.h"

namespace vistrel::gdb {

struct Answer {
  enum class Then { Nothing, Continue, Step, Detach, Kill, Reset };
  Then then = Then::Nothing;
  std::optional<std::string> reply;  // none: the answer comes later (a stop), or never (kill)
  std::string console;               // printed on the debugger's console first
  bool ack_mode_ends = false;
};

// Error replies: a packet that is not well formed, and one whose request the
// board refuses (memory nothing answers for, no room for a breakpoint).
inline constexpr const char* kMalformed = "E01";
inline constexpr const char* kRefused = "E02";

class Commands {
 public:
  // frames: the frame log of the run so far.
  Commands(board::Board& board, const std::ostringstream& frames) : board_(board), frames_(frames) {}

  // stop_reply: what '?' answers.
  Answer answer(std::string_view packet, const std::string& stop_reply);

 private:
  std::string read_registers() const;
  std::string write_registers(std::string_view hex);
  std::string read_register(std::string_view packet) const;
  std::string write_register(std::string_view packet);
  std::string read_memory(std::string_view packet);
  std::string write_memory(std::string_view range, const std::optional<std::vector<std::uint8_t>>& data);
  std::string point(std::string_view packet, bool insert);
  std::string erase_flash(std::string_view packet);
  std::string write_flash(std::string_view packet);
  Answer resume(std::string_view packet);
  Answer resume_as(std::string_view packet);
  Answer query(std::string_view packet);

  board::Board& board_;
  const std::ostringstream& frames_;
};

}  // namespace vistrel::gdb
