#include "file_place.h"

#include <filesystem>

namespace vistrel::cli {

std::string file_place(const std::string& file, int line, int column) {
  return file + ":" + std::to_string(line) + ":" + std::to_string(column);
}

std::string yaml_place(const std::string& file, const YAML::Mark& mark) {
  if (mark.is_null()) return file;
  return file_place(file, mark.line + 1, mark.column + 1);  // yaml-cpp counts from 0
}

std::string beside(const std::string& file, const std::string& path) {
  const std::filesystem::path given(path);
  if (given.is_absolute()) return path;
  return (std::filesystem::path(file).parent_path() / given).lexically_normal().string();
}

}  // namespace vistrel::cli
