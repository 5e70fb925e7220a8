// Which instructions branch to their own address: B in each of its
// encodings, conditional or not, and BL, with the offset -4 (`b .`, what
// `while (1);` compiles to). Only such an instruction executed twice in a row
// stays where it is for ever; a return (POP, LDM, BX, an exception return)
// may land on the instruction it came from, with the stack elsewhere.
#pragma once

#include <cstdint>

namespace vistrel::board {

// `first` and `second` are the instruction's halfwords, the second unused by
// a 16-bit one.
constexpr bool branches_to_itself(std::uint16_t first, std::uint16_t second) {
  // B<c> T1 with cond 1110 and 1111 is UDF and SVC; B<c>.W T3 with cond 111x
  // is another group
  const bool narrow_conditional = (first & 0xF0FF) == 0xD0FE && (first & 0x0E00) != 0x0E00;
  const bool narrow = first == 0xE7FE;
  const bool wide_conditional = (first & 0xFC3F) == 0xF43F && (first & 0x0380) != 0x0380 && second == 0xAFFE;
  const bool wide_or_link = first == 0xF7FF && (second & 0xBFFF) == 0xBFFE;  // B.W T4, BL T1
  return narrow_conditional || narrow || wide_conditional || wide_or_link;
}

}  // namespace vistrel::board
