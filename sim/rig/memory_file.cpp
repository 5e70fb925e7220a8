#include "memory_file.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace vistrel::rig {

std::vector<std::uint8_t> load_memory(const std::string& path, std::size_t size, bool create) {
  std::vector<std::uint8_t> bytes(size, 0xFF);
  std::error_code error;
  if (!std::filesystem::exists(path, error)) {
    if (create) return bytes;
    throw std::runtime_error(path + ": no such file (create=yes starts the memory erased)");
  }
  if (!std::filesystem::is_regular_file(path, error)) throw std::runtime_error(path + ": not a regular file");
  const auto length = std::filesystem::file_size(path, error);
  if (error) throw std::runtime_error(path + ": " + error.message());
  if (length > size)
    throw std::runtime_error(path + ": " + std::to_string(length) + " bytes, more than the part's " +
                             std::to_string(size));
  std::ifstream in(path, std::ios::binary);
  if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(length)))
    throw std::runtime_error(path + ": cannot be read");
  return bytes;
}

void save_memory(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  const std::string temporary = path + ".partial";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
      std::remove(temporary.c_str());
      throw std::runtime_error(path + ": cannot be written");
    }
  }
  std::error_code error;
  std::filesystem::rename(temporary, path, error);
  if (error) {
    std::remove(temporary.c_str());
    throw std::runtime_error(path + ": cannot be written: " + error.message());
  }
}

}  // namespace vistrel::rig
