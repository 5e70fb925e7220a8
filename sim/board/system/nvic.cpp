#include "nvic.h"

namespace vistrel::board {

namespace {

using namespace exception;

constexpr bool in_bank(std::uint32_t offset, std::uint32_t bank) {
  return offset >= bank && offset < bank + 4 * Nvic::kBitWords;
}

// The exception number of bit `bit` of word `word` of a bank, if the chip has
// that interrupt.
constexpr std::optional<int> interrupt(std::uint32_t word, int bit) {
  const auto irq = static_cast<int>(word * 32) + bit;
  if (irq >= kExternalCount) return std::nullopt;
  return kFirstExternal + irq;
}

}  // namespace

std::uint32_t Nvic::bits(Bits which, std::uint32_t word) const {
  std::uint32_t value = 0;
  for (int bit = 0; bit < 32; ++bit) {
    const auto number = interrupt(word, bit);
    if (!number) break;
    const bool set = which == Bits::Enable    ? exceptions_.enabled(*number)
                     : which == Bits::Pending ? exceptions_.pending(*number)
                                              : exceptions_.active(*number);
    if (set) value |= 1u << bit;
  }
  return value;
}

RegisterRead Nvic::read(std::uint32_t offset) {
  const std::uint32_t word = (offset & 0x7F) / 4;
  if (in_bank(offset, ISER) || in_bank(offset, ICER)) return bits(Bits::Enable, word);
  if (in_bank(offset, ISPR) || in_bank(offset, ICPR)) return bits(Bits::Pending, word);
  if (in_bank(offset, IABR)) return bits(Bits::Active, word);
  if (offset >= IPR && offset < IPR + 4 * kPriorityWords) {
    std::uint32_t value = 0;
    for (std::uint32_t byte = 0; byte < 4; ++byte) {
      const auto irq = static_cast<int>(offset - IPR + byte);
      if (irq < kExternalCount) value |= std::uint32_t{exceptions_.priority_field(kFirstExternal + irq)} << (8 * byte);
    }
    return value;
  }
  if (offset == STIR) return 0;  // write only
  return std::nullopt;
}

void Nvic::write_bits(std::uint32_t offset, std::uint32_t value) {
  const std::uint32_t word = (offset & 0x7F) / 4;
  for (int bit = 0; bit < 32; ++bit) {
    const auto number = interrupt(word, bit);
    if (!number) break;
    if (!(value & (1u << bit))) continue;
    if (in_bank(offset, ISER)) exceptions_.set_enabled(*number, true);
    if (in_bank(offset, ICER)) exceptions_.set_enabled(*number, false);
    if (in_bank(offset, ISPR)) exceptions_.set_pending(*number);
    if (in_bank(offset, ICPR)) exceptions_.clear_pending(*number);
  }
}

bool Nvic::write(std::uint32_t offset, std::uint32_t value) {
  if (in_bank(offset, ISER) || in_bank(offset, ICER) || in_bank(offset, ISPR) || in_bank(offset, ICPR)) {
    write_bits(offset, value);
    return true;
  }
  if (in_bank(offset, IABR)) return true;  // read only
  if (offset >= IPR && offset < IPR + 4 * kPriorityWords) {
    for (std::uint32_t byte = 0; byte < 4; ++byte) {
      const auto irq = static_cast<int>(offset - IPR + byte);
      if (irq < kExternalCount)
        exceptions_.set_priority_field(kFirstExternal + irq, static_cast<std::uint8_t>(value >> (8 * byte)));
    }
    return true;
  }
  if (offset == STIR) {
    // STIR[8:0]: INTID, the interrupt to pend
    const std::uint32_t irq = value & 0x1FF;
    if (irq < kExternalCount) exceptions_.set_pending(kFirstExternal + static_cast<int>(irq));
    return true;
  }
  return false;
}

NarrowWrite Nvic::narrow_write(std::uint32_t offset) const {
  if (offset >= IPR && offset < IPR + 4 * kPriorityWords) return NarrowWrite::Merged;
  if (offset < IABR) return NarrowWrite::Lanes;
  return NarrowWrite::Refused;
}

}  // namespace vistrel::board
