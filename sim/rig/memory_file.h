// A part's memory kept in a file: read whole before the run, written back
// whole after it through a temporary file renamed over the old one, so the
// file holds either the old contents or the new, never part of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vistrel::rig {

// `size` bytes: the file's, then erased 0xFF past its end. A missing file is
// an error unless `create`, when the memory starts erased; a file larger
// than the memory is one. Throws std::runtime_error naming the file.
std::vector<std::uint8_t> load_memory(const std::string& path, std::size_t size, bool create);
// Throws std::runtime_error naming the file when it cannot be written.
void save_memory(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace vistrel::rig
