// System control block of the core: identification, the interrupt control
// and state register, the vector table offset, reset and priority grouping,
// sleep and trap configuration, the system handlers' priorities and state,
// and the fault status and address registers.
#pragma once

#include <functional>
#include <string>

#include "board/peripheral.h"
#include "exceptions.h"

namespace vistrel::board {

class Scb : public Peripheral {
 public:
  // Offsets from 0xE000ED00.
  static constexpr std::uint32_t CPUID = 0x00;
  static constexpr std::uint32_t ICSR = 0x04;
  static constexpr std::uint32_t VTOR = 0x08;
  static constexpr std::uint32_t AIRCR = 0x0C;
  static constexpr std::uint32_t SCR = 0x10;
  static constexpr std::uint32_t CCR = 0x14;
  static constexpr std::uint32_t SHPR1 = 0x18;
  static constexpr std::uint32_t SHPR2 = 0x1C;
  static constexpr std::uint32_t SHPR3 = 0x20;
  static constexpr std::uint32_t SHCSR = 0x24;
  static constexpr std::uint32_t CFSR = 0x28;
  static constexpr std::uint32_t HFSR = 0x2C;
  static constexpr std::uint32_t DFSR = 0x30;
  static constexpr std::uint32_t MMFAR = 0x34;
  static constexpr std::uint32_t BFAR = 0x38;
  static constexpr std::uint32_t AFSR = 0x3C;

  static constexpr std::uint32_t kCpuid = 0x411F'C231;  // a Cortex-M3 r1p1

  // SCR
  static constexpr std::uint32_t SLEEPONEXIT = 1u << 1;
  static constexpr std::uint32_t SLEEPDEEP = 1u << 2;
  static constexpr std::uint32_t SEVONPEND = 1u << 4;
  // CCR
  static constexpr std::uint32_t NONBASETHRDENA = 1u << 0;
  static constexpr std::uint32_t USERSETMPEND = 1u << 1;
  static constexpr std::uint32_t UNALIGN_TRP = 1u << 3;
  static constexpr std::uint32_t DIV_0_TRP = 1u << 4;
  static constexpr std::uint32_t BFHFNMIGN = 1u << 8;
  static constexpr std::uint32_t STKALIGN = 1u << 9;
  // CFSR: MMFSR [7:0], BFSR [15:8], UFSR [31:16]
  static constexpr std::uint32_t IACCVIOL = 1u << 0;
  static constexpr std::uint32_t DACCVIOL = 1u << 1;
  static constexpr std::uint32_t MUNSTKERR = 1u << 3;
  static constexpr std::uint32_t MSTKERR = 1u << 4;
  static constexpr std::uint32_t MMARVALID = 1u << 7;
  static constexpr std::uint32_t IBUSERR = 1u << 8;
  static constexpr std::uint32_t PRECISERR = 1u << 9;
  static constexpr std::uint32_t IMPRECISERR = 1u << 10;
  static constexpr std::uint32_t UNSTKERR = 1u << 11;
  static constexpr std::uint32_t STKERR = 1u << 12;
  static constexpr std::uint32_t BFARVALID = 1u << 15;
  static constexpr std::uint32_t UNDEFINSTR = 1u << 16;
  static constexpr std::uint32_t INVSTATE = 1u << 17;
  static constexpr std::uint32_t INVPC = 1u << 18;
  static constexpr std::uint32_t NOCP = 1u << 19;
  static constexpr std::uint32_t UNALIGNED = 1u << 24;
  static constexpr std::uint32_t DIVBYZERO = 1u << 25;
  // HFSR
  static constexpr std::uint32_t VECTTBL = 1u << 1;
  static constexpr std::uint32_t FORCED = 1u << 30;
  static constexpr std::uint32_t DEBUGEVT = 1u << 31;

  enum class ResetKind {
    System,  // AIRCR.SYSRESETREQ: the chip's reset, peripherals and all
    Core,    // AIRCR.VECTRESET: the core alone
  };
  using ResetRequest = std::function<void(ResetKind)>;
  // The exception the core is handling, IPSR: 0 in thread mode.
  using ActiveException = std::function<int()>;
  using IgnoredWrite = std::function<void(std::uint32_t offset, std::uint32_t value, const std::string& why)>;

  Scb(Exceptions& exceptions, ActiveException active_exception, ResetRequest on_reset, IgnoredWrite on_ignored);

  std::string name() const override { return "SCB"; }
  RegisterRead read(std::uint32_t offset) override;
  bool write(std::uint32_t offset, std::uint32_t value) override;
  std::uint64_t read_stable_until(std::uint32_t offset) const override;
  NarrowWrite narrow_write(std::uint32_t offset) const override;
  void reset() override;

  std::uint32_t vtor() const { return vtor_; }
  std::uint32_t scr() const { return scr_; }
  std::uint32_t ccr() const { return ccr_; }
  std::uint32_t cfsr() const { return cfsr_; }
  std::uint32_t hfsr() const { return hfsr_; }
  std::uint32_t bfar() const { return bfar_; }
  std::uint32_t mmfar() const { return mmfar_; }
  // A fault the core takes records its cause, and the address where it has one.
  void record_fault(std::uint32_t cfsr_bits, std::uint32_t hfsr_bits);
  void record_bus_fault_address(std::uint32_t address);

 private:
  static constexpr std::uint32_t kTbloff = 0x3FFF'FF80;  // VTOR[29:7]: TBLOFF
  static constexpr std::uint32_t kVectKey = 0x05FA;
  std::uint32_t icsr() const;
  std::uint32_t shcsr() const;
  std::uint32_t priorities(int first) const;
  void set_priorities(int first, std::uint32_t value);
  void write_icsr(std::uint32_t value);
  void write_aircr(std::uint32_t value);
  void write_shcsr(std::uint32_t value);

  Exceptions& exceptions_;
  const ActiveException active_exception_;
  const ResetRequest on_reset_;
  const IgnoredWrite on_ignored_;

  std::uint32_t vtor_ = 0;
  std::uint32_t scr_ = 0;
  std::uint32_t ccr_ = 0;  // STKALIGN is clear at reset on this revision
  std::uint32_t cfsr_ = 0;
  std::uint32_t hfsr_ = 0;
  std::uint32_t dfsr_ = 0;
  std::uint32_t mmfar_ = 0;
  std::uint32_t bfar_ = 0;
};

}  // namespace vistrel::board
