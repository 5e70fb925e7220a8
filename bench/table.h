// The bench's one table, in plain text: columns padded to their widest
// cell, sections under a title line of their own.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace vistrel::bench {

struct Row {
  std::string what;
  std::string measured;
  std::string reference;
  std::string result;
  std::string note;
};

class Table {
 public:
  void section(std::string title);
  void add(Row row);
  void print(std::ostream& out) const;

 private:
  struct Line {
    bool title;
    Row row;
  };
  std::vector<Line> lines_;
};

// printf into a string.
std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));

}  // namespace vistrel::bench
