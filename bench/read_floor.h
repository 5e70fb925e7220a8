// The floor of decoding a file: reading it a buffer at a time, as the
// decoder's reader does, and counting its lines, and nothing else.
#pragma once

#include <string>

namespace vistrel::bench {

// kReadFloor; label: the lines counted.
void register_read_floor(const std::string& path, int repetitions);

}  // namespace vistrel::bench
