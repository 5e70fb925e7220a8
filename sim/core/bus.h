// What the core sees of the system: reads and writes of 1, 2 or 4 bytes at
// an address, each answered or refused with a bus fault. Instruction fetches
// go through the same interface, except from the memory a Bus declares
// direct, which the core reaches itself, without a call.
#pragma once

#include <cstdint>
#include <vector>

namespace vistrel::core {

// `size` bytes of host memory at `bytes` holding the system's [base, base +
// size). The core fetches from it and, when `data`, reads it; it writes it
// only when also `writable`: a write to a read-only region (flash) still goes
// to Bus::write, which may program it. Regions that share `bytes` (an alias)
// share their decoded records. Memory the system changes behind the core's
// back (not through Bus::write) needs Core::invalidate() when it holds code.
struct DirectRegion {
  std::uint32_t base = 0;
  std::uint32_t size = 0;
  std::uint8_t* bytes = nullptr;
  bool writable = false;
  bool data = true;  // false: fetched directly, data accesses through read and write
};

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
  // The memory the core reaches directly, asked once when a Core is made on
  // this bus (and again by Core::map_direct_regions()); none by default.
  virtual std::vector<DirectRegion> direct_regions() { return {}; }
};

}  // namespace vistrel::core
