// What the core sees of the system: reads and writes of 1, 2 or 4 bytes at
// an address, each answered or refused with a bus fault. Instruction fetches
// go through the same interface.
#pragma once

#include <cstdint>

namespace vistrel::core {

class Bus {
 public:
  virtual ~Bus() = default;
  // False: the access faulted (nothing there, or refused), `value` untouched.
  virtual bool read(std::uint32_t address, unsigned size, std::uint32_t& value) = 0;
  virtual bool write(std::uint32_t address, unsigned size, std::uint32_t value) = 0;
  // An instruction fetch of the halfword at `address`; data reads by default.
  virtual bool fetch(std::uint32_t address, std::uint16_t& halfword) {
    std::uint32_t value = 0;
    if (!read(address, 2, value)) return false;
    halfword = static_cast<std::uint16_t>(value);
    return true;
  }
};

}  // namespace vistrel::core
