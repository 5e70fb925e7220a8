// The Cortex-M3's register file: R0-R15 with the banked stack pointers, the
// program status (APSR flags, IPSR, EPSR's IT state) and the special
// registers MRS and MSR reach.
#pragma once

#include <cstdint>

namespace vistrel::core {

// APSR[31:27]: N Z C V Q
inline constexpr std::uint32_t kFlagN = 1u << 31, kFlagZ = 1u << 30, kFlagC = 1u << 29, kFlagV = 1u << 28,
                               kFlagQ = 1u << 27;
inline constexpr unsigned kSp = 13, kLr = 14, kPc = 15;

struct Registers {
  std::uint32_t r[16] = {};    // r[13] is the stack pointer CONTROL[1] selects
  std::uint32_t other_sp = 0;  // the one it does not
  std::uint32_t apsr = 0;      // flags only, bits [31:27]
  std::uint32_t ipsr = 0;      // [8:0]: the exception number, 0 in Thread mode
  std::uint8_t itstate = 0;    // EPSR[15:10,26:25] as IT[7:0]
  bool thumb = true;           // EPSR[24]: T; clear, the next instruction faults INVSTATE
  bool primask = false;        // PRIMASK[0]
  bool faultmask = false;      // FAULTMASK[0]
  std::uint8_t basepri = 0;    // BASEPRI[7:4]; [3:0] are not implemented and read 0
  std::uint8_t control = 0;    // CONTROL[1]: SPSEL, CONTROL[0]: nPRIV

  bool in_it_block() const { return (itstate & 0x0F) != 0; }
  bool last_in_it_block() const { return (itstate & 0x0F) == 0x08; }
  // ITAdvance(): the next instruction's condition, or the block's end.
  void advance_it() {
    itstate = (itstate & 0x07) == 0 ? 0 : static_cast<std::uint8_t>((itstate & 0xE0) | ((itstate << 1) & 0x1F));
  }

  // xPSR as exception entry stacks it.
  std::uint32_t xpsr() const;
  void set_xpsr(std::uint32_t value);
  std::uint32_t msp() const { return (control & 2) ? other_sp : r[kSp]; }
  std::uint32_t psp() const { return (control & 2) ? r[kSp] : other_sp; }
  void set_msp(std::uint32_t value) { ((control & 2) ? other_sp : r[kSp]) = value & ~3u; }
  void set_psp(std::uint32_t value) { ((control & 2) ? r[kSp] : other_sp) = value & ~3u; }
  // Writes CONTROL[1:0], swapping the stack pointers when SPSEL changes.
  void set_control(std::uint8_t value);
  void set_basepri(std::uint32_t value) { basepri = static_cast<std::uint8_t>(value & 0xF0); }
  bool privileged() const { return ipsr != 0 || (control & 1) == 0; }
};

}  // namespace vistrel::core
