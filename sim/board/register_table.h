// A model's registers as data. Each register is one row of a table at the
// top of the model's file: its offset, name, reset value, the bits a write
// changes and how it takes a write narrower than a word, with its fields in
// the manual's notation beside it. RegisterFile keeps the registers' values
// by that table, so that reset, the narrow-write kind, the "is there a
// register here" check and the masked write come from the rows and no model
// repeats them.
//
// A register whose value the model works out when it is read (a status
// flag, a counter) is a row too, for the map and its reset value; the model
// answers it from its own state, and the value the file keeps for it is not
// read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "board/peripheral.h"

namespace vistrel::board {

// The fields in the order a row reads, offset first; the rows are a few
// dozen constants, their padding nothing.
struct Register {  // NOLINT(clang-analyzer-optin.performance.Padding)
  std::uint32_t offset;
  const char* name;
  std::uint32_t reset = 0;     // what a read answers after reset
  std::uint32_t writable = 0;  // the bits a write stores; 0 for a register that takes no write
  NarrowWrite narrow = NarrowWrite::Refused;
};

// The values of a block of `Words` word registers, indexed by offset, laid
// out by a table of rows. Reading or storing a register is one indexed word,
// as fast as a member of the model's own. A block may be as large as its
// address range (a debug block's 4 KiB, a controller's mailboxes and filter
// banks); a bit a word marks the words that hold a register.
template <std::size_t Words>
class RegisterFile {
 public:
  template <std::size_t N>
  constexpr explicit RegisterFile(const Register (&table)[N]) : table_(table), rows_(N) {
    lay_out();
  }
  // A table made by a constexpr function, for blocks that repeat a group of
  // registers (DMA channels); `table` outlives the file.
  template <std::size_t N>
  constexpr explicit RegisterFile(const std::array<Register, N>& table) : table_(table.data()), rows_(N) {
    lay_out();
  }
  template <std::size_t N>
  RegisterFile(const std::array<Register, N>&& table) = delete;

  // Whether a register lies at `offset`: anything else is a firmware fault.
  constexpr bool holds(std::uint32_t offset) const {
    const std::uint32_t word = offset / 4;
    return offset % 4 == 0 && word < Words && ((present_[word / 64] >> (word % 64)) & 1) != 0;
  }
  // Refused where no register lies.
  constexpr NarrowWrite narrow_write(std::uint32_t offset) const {
    return holds(offset) ? narrow_[offset / 4] : NarrowWrite::Refused;
  }
  // The row of the register at `offset`, or null.
  constexpr const Register* find(std::uint32_t offset) const {
    for (std::size_t i = 0; i < rows_; ++i)
      if (table_[i].offset == offset) return &table_[i];
    return nullptr;
  }

  // The value as it stands, and the model's own access to it (flags it sets,
  // bits it clears); `offset` is one the table holds.
  constexpr std::uint32_t operator[](std::uint32_t offset) const { return values_[offset / 4]; }
  constexpr std::uint32_t& operator[](std::uint32_t offset) { return values_[offset / 4]; }
  // What a read answers for a register whose value stands as stored; none
  // where no register lies.
  constexpr RegisterRead read(std::uint32_t offset) const {
    return holds(offset) ? RegisterRead{values_[offset / 4]} : RegisterRead{std::nullopt};
  }
  // A write from the bus: the writable bits take `value`, the others stay.
  constexpr void write(std::uint32_t offset, std::uint32_t value) {
    std::uint32_t& word = values_[offset / 4];
    word = (word & ~writable_[offset / 4]) | (value & writable_[offset / 4]);
  }
  // Every register back to its reset value.
  constexpr void reset() {
    for (std::size_t i = 0; i < rows_; ++i) values_[table_[i].offset / 4] = table_[i].reset;
  }
  // The registers from `first` up to `end` back to theirs, for a part of a
  // block that resets on its own (a controller's, without its filters).
  constexpr void reset(std::uint32_t first, std::uint32_t end) {
    for (std::size_t i = 0; i < rows_; ++i)
      if (table_[i].offset >= first && table_[i].offset < end) values_[table_[i].offset / 4] = table_[i].reset;
  }

 private:
  constexpr void lay_out() {
    for (std::size_t i = 0; i < rows_; ++i) {
      const Register& row = table_[i];
      if (row.offset % 4 != 0 || row.offset / 4 >= Words)
        throw std::logic_error(std::string("register ") + row.name + " lies outside its block");
      const std::size_t word = row.offset / 4;
      present_[word / 64] |= std::uint64_t{1} << (word % 64);
      writable_[word] = row.writable;
      narrow_[word] = row.narrow;
    }
    reset();
  }

  const Register* table_;
  std::size_t rows_;
  std::array<std::uint64_t, (Words + 63) / 64> present_{};
  std::array<std::uint32_t, Words> values_{};
  std::array<std::uint32_t, Words> writable_{};
  std::array<NarrowWrite, Words> narrow_{};
};

}  // namespace vistrel::board
