// A memory-mapped peripheral model: 32-bit registers at offsets within its
// block. An offset the model does not implement answers no value (read) or
// false (write), and the bus reports it as a firmware fault.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace vistrel::board {

// Cycle counts at which a register's value may next change, for the board's
// fast-forward over polling loops.
inline constexpr std::uint64_t kChangesNow = 0;  // the model cannot tell: never skip
inline constexpr std::uint64_t kNeverChanges = std::numeric_limits<std::uint64_t>::max();

// What a read of a register answers: its value, or none where the offset holds
// no register. It is one 64-bit word, so it comes back in a register: an
// optional's value and flag are stored apart and loaded back as one, which
// stalls every read of a polling loop.
class RegisterRead {
 public:
  // implicit, so that a model answers `return value;` or `return std::nullopt;`
  // cppcheck-suppress noExplicitConstructor
  constexpr RegisterRead(std::uint32_t value) : word_(value) {}
  // cppcheck-suppress noExplicitConstructor
  constexpr RegisterRead(std::nullopt_t) : word_(kNone) {}

  constexpr bool has_value() const { return word_ != kNone; }
  constexpr explicit operator bool() const { return has_value(); }
  constexpr std::uint32_t operator*() const { return static_cast<std::uint32_t>(word_); }
  constexpr std::uint32_t value_or(std::uint32_t otherwise) const { return has_value() ? **this : otherwise; }

 private:
  static constexpr std::uint64_t kNone = std::uint64_t{1} << 32;
  std::uint64_t word_;
};

// How a register takes a write narrower than a word.
enum class NarrowWrite {
  Refused,  // word writes only: a narrower one is a firmware fault
  Lanes,    // the bytes written, the others as zeros: set and clear registers, where a 0 changes nothing
  Merged,   // the bytes written over the register's other bytes as they stand: byte-wide fields
};

class Peripheral {
 public:
  virtual ~Peripheral() = default;
  virtual std::string name() const = 0;
  virtual RegisterRead read(std::uint32_t offset) = 0;
  virtual bool write(std::uint32_t offset, std::uint32_t value) = 0;
  // What a debugger reads: the register's value without the side effects a
  // core's read may have. The same as read() for models whose reads have none.
  virtual RegisterRead peek(std::uint32_t offset) { return read(offset); }
  // The first core cycle count at which a read of `offset` could answer
  // otherwise than the read just made, if nothing is written meanwhile.
  virtual std::uint64_t read_stable_until(std::uint32_t) const { return kChangesNow; }
  // Whether the word register at `offset` takes byte and halfword writes.
  virtual NarrowWrite narrow_write(std::uint32_t) const { return NarrowWrite::Refused; }
  // Back to the state the chip's system reset gives.
  virtual void reset() = 0;
  // Whether `offset` is a counter that goes up by one every core cycle, so a
  // read answers the read before it plus the cycles between them.
  virtual bool counts_cycles(std::uint32_t) const { return false; }
};

}  // namespace vistrel::board
