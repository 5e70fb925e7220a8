// LDREX and STREX, in their word, byte and halfword forms: the instructions of
// the local exclusive monitor, which the board keeps itself because the
// engine does not clear it on exception entry and return as the core does.
#pragma once

#include <cstdint>

namespace vistrel::board {

enum class Exclusive : std::uint8_t { None, Load, Store };

// By the instruction's two halfwords.
constexpr Exclusive exclusive_access(std::uint16_t first, std::uint16_t second) {
  switch (first & 0xFFF0) {
    case 0xE840:  // STREX
      return Exclusive::Store;
    case 0xE850:  // LDREX
      return Exclusive::Load;
    case 0xE8C0:  // STREXB, STREXH: Rt 1111 010x Rd
      return (second & 0x0FE0) == 0x0F40 ? Exclusive::Store : Exclusive::None;
    case 0xE8D0:  // LDREXB, LDREXH: Rt 1111 010x 1111; TBB and TBH share the group
      return (second & 0x0FEF) == 0x0F4F ? Exclusive::Load : Exclusive::None;
    default:
      return Exclusive::None;
  }
}

// The register a STREX writes its status to.
constexpr unsigned exclusive_status_register(std::uint16_t first, std::uint16_t second) {
  return (first & 0xFFF0) == 0xE840 ? (second >> 8) & 0xFu : second & 0xFu;
}

}  // namespace vistrel::board
