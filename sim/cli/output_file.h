// A file the command writes, opened or refused with its name.
#pragma once

#include <fstream>
#include <stdexcept>
#include <string>

namespace vistrel::cli {

inline std::ofstream open_output(const std::string& path) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error(path + ": cannot write the file");
  return out;
}

inline void close_output(std::ofstream& out, const std::string& path) {
  if (out.is_open() && !out.flush()) throw std::runtime_error(path + ": write failed");
}

}  // namespace vistrel::cli
