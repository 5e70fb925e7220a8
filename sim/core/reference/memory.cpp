#include "memory.h"

namespace vistrel::core {

std::uint8_t* RecordingBus::at(std::uint32_t address, unsigned size, bool writing) {
  for (Region& region : regions_) {
    const std::uint64_t offset = std::uint64_t{address} - region.base;
    if (address >= region.base && offset + size <= region.bytes.size())
      return writing && !region.writable ? nullptr : region.bytes.data() + offset;
  }
  return nullptr;
}

bool RecordingBus::read(std::uint32_t address, unsigned size, std::uint32_t& value) {
  const std::uint8_t* p = at(address, size, false);
  if (!p) return false;
  value = 0;
  for (unsigned i = 0; i < size; ++i) value |= std::uint32_t{p[i]} << (8 * i);
  accesses_.push_back({false, address, static_cast<std::uint8_t>(size), value});
  return true;
}

bool RecordingBus::write(std::uint32_t address, unsigned size, std::uint32_t value) {
  std::uint8_t* p = at(address, size, true);
  if (!p) return false;
  for (unsigned i = 0; i < size; ++i) p[i] = static_cast<std::uint8_t>(value >> (8 * i));
  accesses_.push_back(
      {true, address, static_cast<std::uint8_t>(size), size == 4 ? value : value & ((1u << (8 * size)) - 1)});
  return true;
}

bool RecordingBus::fetch(std::uint32_t address, std::uint16_t& halfword) {
  const std::uint8_t* p = at(address, 2, false);
  if (!p) return false;
  halfword = static_cast<std::uint16_t>(p[0] | p[1] << 8);
  return true;
}

std::vector<DirectRegion> RecordingBus::direct_regions() {
  std::vector<DirectRegion> direct;
  for (Region& region : regions_)
    direct.push_back({region.base, static_cast<std::uint32_t>(region.bytes.size()), region.bytes.data(),
                      region.writable, path_ == DataPath::Direct});
  return direct;
}

}  // namespace vistrel::core
