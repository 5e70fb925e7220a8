// The bit-band aliases on the emulated board. An access to the alias is the
// access of the same size to the bit-band region, seen by RAM or by the
// peripheral's model as the core makes it: a read answers the bit alone; a
// write reads, changes the bit and writes back, one read and one write the
// model sees as any other (so the other bits of a register written back may
// clear, as writing what a rc_w1 bit reads clears it).
#include <cstring>

#include "board.h"

namespace vistrel::board {

std::uint32_t Board::bit_band_read(std::uint32_t region, std::uint32_t offset, unsigned size) {
  const bit_band::Target t = bit_band::target(region, offset, size);
  if (region != kRamBase) return bus_read(t.address, size) >> t.bit & 1u;
  if (!memory::within(t.address, size, kRamBase, kRamSize)) {
    alias_bus_error(bit_band::kSramAlias + offset, false);
    return 0;
  }
  std::uint32_t value = 0;
  std::memcpy(&value, &ram_[t.address - kRamBase], size);
  return value >> t.bit & 1u;
}

// RAM changes through write_ram, as the core's own stores would change it:
// translated code there is dropped and a polling loop over it is left.
void Board::bit_band_write(std::uint32_t region, std::uint32_t offset, unsigned size, std::uint32_t value) {
  const bit_band::Target t = bit_band::target(region, offset, size);
  const std::uint32_t bit = 1u << t.bit;
  if (region == kRamBase) {
    if (!memory::within(t.address, size, kRamBase, kRamSize)) {
      alias_bus_error(bit_band::kSramAlias + offset, true);
      return;
    }
    std::uint32_t word = 0;
    std::memcpy(&word, &ram_[t.address - kRamBase], size);
    word = (value & 1u) ? word | bit : word & ~bit;
    write_ram(t.address, &word, size);
    return;
  }
  const std::uint32_t read = bus_read(t.address, size);
  if (halted_ || request_ == Request::BusError) return;
  bus_write(t.address, size, (value & 1u) ? read | bit : read & ~bit);
}

// An alias word of SRAM the chip does not have: a bus error, precise for a
// read, imprecise for a buffered write.
void Board::alias_bus_error(std::uint32_t address, bool write) {
  if (request_ == Request::BusError) return;
  bus_error_ = {address, last_pc_, false, write, !write};
  request_ = Request::BusError;
  engine_->stop();
}

// A debugger's view of an alias word: its bit in the lowest byte, zeros above.
std::optional<std::uint8_t> Board::peek_alias_byte(std::uint32_t address) {
  const auto alias = bit_band::alias(address);
  const bit_band::Target t = bit_band::target(alias->region, alias->offset, 1);
  const auto byte = peek_byte(t.address);
  if (!byte) return std::nullopt;
  return (address & 3u) != 0 ? 0 : static_cast<std::uint8_t>(*byte >> t.bit & 1u);
}

// A debugger's word write to the alias: the bit changes in RAM, or in the
// register written back with the core's effect.
bool Board::debug_alias_write(std::uint32_t address, std::uint32_t value) {
  const auto alias = bit_band::alias(address);
  const bit_band::Target t = bit_band::target(alias->region, alias->offset, 4);
  const std::uint32_t bit = 1u << t.bit;
  if (alias->region == kRamBase) {
    if (!memory::within(t.address, 4, kRamBase, kRamSize)) return false;
    std::uint32_t word = 0;
    std::memcpy(&word, &ram_[t.address - kRamBase], 4);
    word = (value & 1u) ? word | bit : word & ~bit;
    write_ram(t.address, &word, 4);
    return true;
  }
  const Block* block = block_at(t.address);
  const auto read = block ? block->model->peek(offset_in(*block, t.address)) : std::nullopt;
  return read && write_register(*block, t.address, (value & 1u) ? *read | bit : *read & ~bit);
}

}  // namespace vistrel::board
