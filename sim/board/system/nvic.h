// Nested vectored interrupt controller: the enable, pending and active bits
// and the priorities of the external interrupts, and the software trigger.
// Each set/clear register covers 32 interrupts; bits of interrupts the chip
// does not have read 0 and ignore writes.
#pragma once

#include "board/peripheral.h"
#include "exceptions.h"

namespace vistrel::board {

class Nvic : public Peripheral {
 public:
  // Offsets from 0xE000E100.
  static constexpr std::uint32_t ISER = 0x000;  // set-enable, 8 words
  static constexpr std::uint32_t ICER = 0x080;  // clear-enable
  static constexpr std::uint32_t ISPR = 0x100;  // set-pending
  static constexpr std::uint32_t ICPR = 0x180;  // clear-pending
  static constexpr std::uint32_t IABR = 0x200;  // active bits, read only
  static constexpr std::uint32_t IPR = 0x300;   // priorities, a byte an interrupt, 60 words
  static constexpr std::uint32_t STIR = 0xE00;  // software trigger, at 0xE000EF00
  static constexpr std::uint32_t kBitWords = 8;
  static constexpr std::uint32_t kPriorityWords = 60;

  explicit Nvic(Exceptions& exceptions) : exceptions_(exceptions) {}

  std::string name() const override { return "NVIC"; }
  RegisterRead read(std::uint32_t offset) override;
  bool write(std::uint32_t offset, std::uint32_t value) override;
  // Only a write or an interrupt changes what the registers hold.
  std::uint64_t read_stable_until(std::uint32_t) const override { return kNeverChanges; }
  NarrowWrite narrow_write(std::uint32_t offset) const override;
  void reset() override {}  // the state is the core's: Exceptions::reset

 private:
  enum class Bits { Enable, Pending, Active };
  std::uint32_t bits(Bits which, std::uint32_t word) const;
  void write_bits(std::uint32_t offset, std::uint32_t value);

  Exceptions& exceptions_;
};

}  // namespace vistrel::board
