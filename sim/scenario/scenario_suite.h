// The scenario files a `vistrel-sim test` runs: those named, and those in the
// directories named, in the order of their paths; with a shard, its share.
#pragma once

#include <string>
#include <vector>

namespace vistrel::scenario {

// K of N: the K-th (from 1) of N shares.
struct Shard {
  unsigned index = 1;
  unsigned count = 1;
};

// "2/4"; throws std::invalid_argument naming the text for anything else.
Shard parse_shard(const std::string& text);

// Files as named; in a directory, every .yaml and .yml file below it but the
// board files (vistrel-board.yaml); sorted by path, each once. Throws
// std::runtime_error naming a path that is neither a file nor a directory.
std::vector<std::string> scenario_files(const std::vector<std::string>& named);

// Every N-th file from the K-th: equal shares however the suite grows.
std::vector<std::string> shard_of(const std::vector<std::string>& files, Shard shard);

}  // namespace vistrel::scenario
