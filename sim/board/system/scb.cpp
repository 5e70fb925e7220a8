#include "scb.h"

#include <utility>

namespace vistrel::board {

namespace {

using namespace exception;

// ICSR
constexpr std::uint32_t VECTACTIVE = 0x1FF;     // ICSR[8:0]
constexpr std::uint32_t RETTOBASE = 1u << 11;   // ICSR[11]
constexpr int kVectPendingShift = 12;           // ICSR[21:12]: VECTPENDING
constexpr std::uint32_t ISRPENDING = 1u << 22;  // ICSR[22]
constexpr std::uint32_t PENDSTCLR = 1u << 25;   // ICSR[25]
constexpr std::uint32_t PENDSTSET = 1u << 26;   // ICSR[26]
constexpr std::uint32_t PENDSVCLR = 1u << 27;   // ICSR[27]
constexpr std::uint32_t PENDSVSET = 1u << 28;   // ICSR[28]
constexpr std::uint32_t NMIPENDSET = 1u << 31;  // ICSR[31]
// AIRCR
constexpr std::uint32_t VECTRESET = 1u << 0;      // AIRCR[0]
constexpr std::uint32_t VECTCLRACTIVE = 1u << 1;  // AIRCR[1]
constexpr std::uint32_t SYSRESETREQ = 1u << 2;    // AIRCR[2]
constexpr int kPrigroupShift = 8;                 // AIRCR[10:8]: PRIGROUP
constexpr std::uint32_t kVectKeyStat = 0xFA05;    // AIRCR[31:16] as read

constexpr std::uint32_t kScrBits = Scb::SLEEPONEXIT | Scb::SLEEPDEEP | Scb::SEVONPEND;
constexpr std::uint32_t kCcrBits =
    Scb::NONBASETHRDENA | Scb::USERSETMPEND | Scb::UNALIGN_TRP | Scb::DIV_0_TRP | Scb::BFHFNMIGN | Scb::STKALIGN;
constexpr std::uint32_t kCfsrBits = 0x030F'9F9B;  // the CFSR flags this core has
constexpr std::uint32_t kHfsrBits = Scb::VECTTBL | Scb::FORCED | Scb::DEBUGEVT;

// SHCSR: each bit and the exception whose state it shows.
struct ShcsrBit {
  std::uint32_t bit;
  int exception;
  enum { Active, Pending, Enable } state;
};
constexpr ShcsrBit kShcsr[] = {
    {1u << 0, kMemManage, ShcsrBit::Active},    {1u << 1, kBusFault, ShcsrBit::Active},
    {1u << 3, kUsageFault, ShcsrBit::Active},   {1u << 7, kSvCall, ShcsrBit::Active},
    {1u << 8, kDebugMonitor, ShcsrBit::Active}, {1u << 10, kPendSv, ShcsrBit::Active},
    {1u << 11, kSysTick, ShcsrBit::Active},     {1u << 12, kUsageFault, ShcsrBit::Pending},
    {1u << 13, kMemManage, ShcsrBit::Pending},  {1u << 14, kBusFault, ShcsrBit::Pending},
    {1u << 15, kSvCall, ShcsrBit::Pending},     {1u << 16, kMemManage, ShcsrBit::Enable},
    {1u << 17, kBusFault, ShcsrBit::Enable},    {1u << 18, kUsageFault, ShcsrBit::Enable},
};

}  // namespace

Scb::Scb(Exceptions& exceptions, ActiveException active_exception, ResetRequest on_reset, IgnoredWrite on_ignored)
    : exceptions_(exceptions),
      active_exception_(std::move(active_exception)),
      on_reset_(std::move(on_reset)),
      on_ignored_(std::move(on_ignored)) {}

void Scb::reset() { vtor_ = scr_ = ccr_ = cfsr_ = hfsr_ = dfsr_ = mmfar_ = bfar_ = 0; }

std::uint32_t Scb::icsr() const {
  const int active = active_exception_();
  std::uint32_t value = static_cast<std::uint32_t>(active) & VECTACTIVE;
  // no exception active but the one being handled
  if (exceptions_.active_count() <= (active != 0 ? 1 : 0)) value |= RETTOBASE;
  if (const auto next = exceptions_.next_pending()) value |= static_cast<std::uint32_t>(*next) << kVectPendingShift;
  for (int number = kFirstExternal; number < kCount; ++number)
    if (exceptions_.pending(number)) {
      value |= ISRPENDING;
      break;
    }
  if (exceptions_.pending(kSysTick)) value |= PENDSTSET;
  if (exceptions_.pending(kPendSv)) value |= PENDSVSET;
  if (exceptions_.pending(kNmi)) value |= NMIPENDSET;
  return value;
}

std::uint32_t Scb::shcsr() const {
  std::uint32_t value = 0;
  for (const ShcsrBit& b : kShcsr) {
    const bool set = b.state == ShcsrBit::Active    ? exceptions_.active(b.exception)
                     : b.state == ShcsrBit::Pending ? exceptions_.pending(b.exception)
                                                    : exceptions_.enabled(b.exception);
    if (set) value |= b.bit;
  }
  return value;
}

// Four priority bytes, from exception `first` up.
std::uint32_t Scb::priorities(int first) const {
  std::uint32_t value = 0;
  for (int byte = 0; byte < 4; ++byte) value |= std::uint32_t{exceptions_.priority_field(first + byte)} << (8 * byte);
  return value;
}

// Fields of reserved exceptions are not implemented: set_priority_field keeps
// them, but nothing reads them.
void Scb::set_priorities(int first, std::uint32_t value) {
  for (int byte = 0; byte < 4; ++byte)
    exceptions_.set_priority_field(first + byte, static_cast<std::uint8_t>(value >> (8 * byte)));
}

RegisterRead Scb::read(std::uint32_t offset) {
  switch (offset) {
    case CPUID:
      return kCpuid;
    case ICSR:
      return icsr();
    case VTOR:
      return vtor_;
    case AIRCR:
      return kVectKeyStat << 16 | exceptions_.prigroup() << kPrigroupShift;
    case SCR:
      return scr_;
    case CCR:
      return ccr_;
    case SHPR1:
      return priorities(kMemManage) & 0x00FF'FFFF;
    case SHPR2:
      return priorities(kSvCall - 3) & 0xFF00'0000;
    case SHPR3:
      return priorities(kDebugMonitor) & 0xFFFF'00FF;
    case SHCSR:
      return shcsr();
    case CFSR:
      return cfsr_;
    case HFSR:
      return hfsr_;
    case DFSR:
      return dfsr_;
    case MMFAR:
      return mmfar_;
    case BFAR:
      return bfar_;
    case AFSR:
      return 0;
    default:
      return std::nullopt;
  }
}

// ICSR and SHCSR follow pending and active states that the core changes
// without a write here.
std::uint64_t Scb::read_stable_until(std::uint32_t offset) const {
  return offset == ICSR || offset == SHCSR ? kChangesNow : kNeverChanges;
}

void Scb::write_icsr(std::uint32_t value) {
  if (value & NMIPENDSET) exceptions_.set_pending(kNmi);
  if (value & PENDSVSET) exceptions_.set_pending(kPendSv);
  if (value & PENDSVCLR) exceptions_.clear_pending(kPendSv);
  if (value & PENDSTSET) exceptions_.set_pending(kSysTick);
  if (value & PENDSTCLR) exceptions_.clear_pending(kSysTick);
}

// Without the key in AIRCR[31:16] the write changes nothing.
void Scb::write_aircr(std::uint32_t value) {
  if (value >> 16 != kVectKey) {
    on_ignored_(AIRCR, value, "AIRCR[31:16] must hold the key 0x05FA for a write to take effect");
    return;
  }
  exceptions_.set_prigroup(value >> kPrigroupShift);
  if (value & VECTCLRACTIVE)
    for (int number = 1; number < kCount; ++number) exceptions_.set_active(number, false);
  if (value & SYSRESETREQ)
    on_reset_(ResetKind::System);
  else if (value & VECTRESET)
    on_reset_(ResetKind::Core);
}

void Scb::write_shcsr(std::uint32_t value) {
  for (const ShcsrBit& b : kShcsr) {
    const bool set = (value & b.bit) != 0;
    switch (b.state) {
      case ShcsrBit::Active:
        exceptions_.set_active(b.exception, set);
        break;
      case ShcsrBit::Pending:
        if (set)
          exceptions_.set_pending(b.exception);
        else
          exceptions_.clear_pending(b.exception);
        break;
      case ShcsrBit::Enable:
        exceptions_.set_enabled(b.exception, set);
        break;
    }
  }
}

bool Scb::write(std::uint32_t offset, std::uint32_t value) {
  switch (offset) {
    case CPUID:
    case AFSR:
      return true;  // read only
    case ICSR:
      write_icsr(value);
      return true;
    case VTOR:
      vtor_ = value & kTbloff;
      return true;
    case AIRCR:
      write_aircr(value);
      return true;
    case SCR:
      scr_ = value & kScrBits;
      return true;
    case CCR:
      ccr_ = value & kCcrBits;
      return true;
    case SHPR1:
      set_priorities(kMemManage, value & 0x00FF'FFFF);
      return true;
    case SHPR2:
      exceptions_.set_priority_field(kSvCall, static_cast<std::uint8_t>(value >> 24));
      return true;
    case SHPR3:
      exceptions_.set_priority_field(kDebugMonitor, static_cast<std::uint8_t>(value));
      exceptions_.set_priority_field(kPendSv, static_cast<std::uint8_t>(value >> 16));
      exceptions_.set_priority_field(kSysTick, static_cast<std::uint8_t>(value >> 24));
      return true;
    case SHCSR:
      write_shcsr(value);
      return true;
    case CFSR:  // write 1 to clear
      cfsr_ &= ~value;
      return true;
    case HFSR:
      hfsr_ &= ~value;
      return true;
    case DFSR:
      dfsr_ &= ~value;
      return true;
    case MMFAR:
      mmfar_ = value;
      return true;
    case BFAR:
      bfar_ = value;
      return true;
    default:
      return false;
  }
}

// The priority registers are byte arrays; the fault status registers take
// a byte or halfword per field group and clear by writing 1.
NarrowWrite Scb::narrow_write(std::uint32_t offset) const {
  switch (offset) {
    case SHPR1:
    case SHPR2:
    case SHPR3:
      return NarrowWrite::Merged;
    case CFSR:
    case HFSR:
      return NarrowWrite::Lanes;
    default:
      return NarrowWrite::Refused;
  }
}

void Scb::record_fault(std::uint32_t cfsr_bits, std::uint32_t hfsr_bits) {
  cfsr_ |= cfsr_bits & kCfsrBits;
  hfsr_ |= hfsr_bits & kHfsrBits;
}

void Scb::record_bus_fault_address(std::uint32_t address) {
  bfar_ = address;
  cfsr_ |= BFARVALID;
}

}  // namespace vistrel::board
