#include "scenario_suite.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "number/number_text.h"

namespace vistrel::scenario {

namespace fs = std::filesystem;

namespace {

constexpr const char* kBoardFile = "vistrel-board.yaml";

}  // namespace

Shard parse_shard(const std::string& text) {
  const std::size_t slash = text.find('/');
  const auto index = parse_count(std::string_view(text).substr(0, slash));
  const auto count = slash == std::string::npos ? std::nullopt : parse_count(std::string_view(text).substr(slash + 1));
  if (!index || !count || *index < 1 || *index > *count || *count > 100'000)
    throw std::invalid_argument("'" + text + "' is not K/N with 1 <= K <= N, such as 2/4");
  return {static_cast<unsigned>(*index), static_cast<unsigned>(*count)};
}

std::vector<std::string> scenario_files(const std::vector<std::string>& named) {
  std::vector<std::string> files;
  for (const std::string& path : named) {
    std::error_code error;
    if (fs::is_directory(path, error)) {
      for (const auto& entry : fs::recursive_directory_iterator(path)) {
        const fs::path& found = entry.path();
        if (entry.is_regular_file() && (found.extension() == ".yaml" || found.extension() == ".yml") &&
            found.filename() != kBoardFile)
          files.push_back(found.string());
      }
    } else if (fs::is_regular_file(path, error)) {
      files.push_back(path);
    } else {
      throw std::runtime_error(path + ": no scenario file or directory there");
    }
  }
  std::sort(files.begin(), files.end());
  files.erase(std::unique(files.begin(), files.end()), files.end());
  return files;
}

std::vector<std::string> shard_of(const std::vector<std::string>& files, Shard shard) {
  std::vector<std::string> share;
  for (std::size_t i = shard.index - 1; i < files.size(); i += shard.count) share.push_back(files[i]);
  return share;
}

}  // namespace vistrel::scenario
