// The image's DWARF line table, read with libdw: the source file and line of
// each code address, and every line that has code.
#pragma once

#include <cstdint>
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

 private:
  struct Row {
    std::uint32_t address;
    SourceLine source;  // file -1 at the end of a sequence
  };
  std::vector<std::string> files_;
  std::vector<Row> rows_;  // by address
};

}  // namespace vistrel::profile
