// The image's DWARF line table, read with libdw: the source file and line of
// each code address, and every line that has code.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vistrel::profile {

struct SourceLine {
  int file = -1;  // an index into files(); -1: no line known
  int line = 0;
};

class LineTable {
 public:
  // An image without debug information gives an empty table; an unreadable
  // file throws std::runtime_error naming it.
  static LineTable load(const std::string& elf_path);

  bool empty() const { return rows_.empty(); }
  const std::vector<std::string>& files() const { return files_; }
  // The line whose code holds `address`.
  SourceLine at(std::uint32_t address) const;
  // Each line with code, once, by file and line.
  std::vector<SourceLine> lines_with_code() const;
  // Where the function whose code starts at `address` is declared, as its
  // debug information says; else the line of its first instruction.
  SourceLine function_at(std::uint32_t address) const;

 private:
  struct Row {
    std::uint32_t address;
    SourceLine source;  // file -1 at the end of a sequence
  };
  std::vector<std::string> files_;
  std::vector<Row> rows_;  // by address
  std::map<std::uint32_t, SourceLine> functions_;  // by the address of their code
};

}  // namespace vistrel::profile
