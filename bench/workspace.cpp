#include "workspace.h"

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>

namespace vistrel::bench {

Workspace::Workspace() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vistrel-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a directory like " + pattern);
  dir_ = pattern;
}

Workspace::~Workspace() {
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

}  // namespace vistrel::bench
