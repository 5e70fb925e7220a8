// A memory-mapped peripheral model: 32-bit registers at offsets within its
// block. An offset the model does not implement answers nullopt (read) or
// false (write), and the bus reports it as a firmware fault.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vistrel::board {

class Peripheral {
 public:
  virtual ~Peripheral() = default;
  virtual std::string name() const = 0;
  virtual std::optional<std::uint32_t> read(std::uint32_t offset) = 0;
  virtual bool write(std::uint32_t offset, std::uint32_t value) = 0;
};

}  // namespace vistrel::board
