// Plain memory for running the core and the reference side by side: regions
// of bytes, read-only or not, and a Bus over them that records every data
// access so the two engines' accesses can be compared. The core fetches from
// the regions directly; with `DataPath::Direct` it also reads and writes
// them itself, and nothing is recorded.
#pragma once

#include <cstdint>
#include <vector>

#include "core/bus.h"

namespace vistrel::core {

struct Region {
  std::uint32_t base = 0;
  std::vector<std::uint8_t> bytes;
  bool writable = true;
};

struct Access {
  bool write = false;
  std::uint32_t address = 0;
  std::uint8_t size = 0;
  std::uint32_t value = 0;
  bool operator==(const Access&) const = default;
};

enum class DataPath : std::uint8_t { Recorded, Direct };

class RecordingBus final : public Bus {
 public:
  explicit RecordingBus(std::vector<Region> regions, DataPath path = DataPath::Recorded)
      : regions_(std::move(regions)), path_(path) {}
  bool read(std::uint32_t address, unsigned size, std::uint32_t& value) override;
  bool write(std::uint32_t address, unsigned size, std::uint32_t value) override;
  bool fetch(std::uint32_t address, std::uint16_t& halfword) override;
  std::vector<DirectRegion> direct_regions() override;
  std::vector<Access>& accesses() { return accesses_; }
  const std::vector<Region>& regions() const { return regions_; }

 private:
  std::uint8_t* at(std::uint32_t address, unsigned size, bool writing);
  std::vector<Region> regions_;
  DataPath path_;
  std::vector<Access> accesses_;
};

}  // namespace vistrel::core
