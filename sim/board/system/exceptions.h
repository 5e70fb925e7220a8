// The core's exception state, as the NVIC and the system control block hold
// it: which exceptions are enabled, pending and active, their priorities and
// the priority grouping, and the architecture's rules over them: which
// pending exception comes next and whether it preempts what runs.
//
// Exceptions are numbered as the vector table numbers them: 1 Reset, 2 NMI,
// 3 HardFault, 4 MemManage, 5 BusFault, 6 UsageFault, 11 SVCall,
// 12 DebugMonitor, 14 PendSV, 15 SysTick, and 16 + n the external interrupt n.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <optional>

namespace vistrel::board {

namespace exception {
inline constexpr int kReset = 1, kNmi = 2, kHardFault = 3, kMemManage = 4, kBusFault = 5, kUsageFault = 6, kSvCall = 11,
                     kDebugMonitor = 12, kPendSv = 14, kSysTick = 15, kFirstExternal = 16;
// The external interrupts of the medium-density line's NVIC.
inline constexpr int kExternalCount = 68;
inline constexpr int kCount = kFirstExternal + kExternalCount;
}  // namespace exception

// An execution priority below every configurable one: thread mode with
// nothing active and no mask.
inline constexpr int kThreadPriority = 256;

// What masks the core's own registers add to the active exceptions' priority.
struct PriorityMasks {
  bool primask = false;
  bool faultmask = false;
  std::uint8_t basepri = 0;
};

class Exceptions {
 public:
  // The core implements the top four bits of each 8-bit priority field.
  static constexpr std::uint8_t kImplementedBits = 0xF0;

  void reset();

  // NVIC and SCB state, as their registers show it.
  bool enabled(int number) const;
  void set_enabled(int number, bool on);
  bool pending(int number) const { return pending_[static_cast<std::size_t>(number)]; }
  void set_pending(int number);
  void clear_pending(int number);
  bool active(int number) const { return active_[static_cast<std::size_t>(number)]; }
  void set_active(int number, bool on);
  // The core takes the exception: active, no longer pending, whatever its
  // line does until the handler returns.
  void acknowledge(int number);
  // The configured priority field, implemented bits only; fixed ones read 0.
  std::uint8_t priority_field(int number) const { return priority_[static_cast<std::size_t>(number)]; }
  void set_priority_field(int number, std::uint8_t value);
  std::uint32_t prigroup() const { return prigroup_; }
  void set_prigroup(std::uint32_t value) { prigroup_ = value & 7u; }

  // An interrupt line held high keeps its interrupt pending: set again after
  // its handler returns, for as long as the peripheral requests it.
  void set_line(int irq, bool level);
  bool line(int irq) const { return lines_[static_cast<std::size_t>(irq)]; }

  // The exception's priority: -3, -2, -1 for Reset, NMI and HardFault,
  // otherwise its field.
  int priority(int number) const;
  // The group priority, which decides preemption; the subpriority only orders
  // pending exceptions of one group.
  int group_priority(int number) const;
  int execution_priority(const PriorityMasks& masks) const;
  bool any_pending() const { return pending_.any(); }
  // The highest-priority enabled pending exception, if any.
  std::optional<int> next_pending() const;
  // Whether that exception preempts at the given execution priority.
  std::optional<int> preempting(const PriorityMasks& masks) const;
  int active_count() const { return static_cast<int>(active_.count()); }

 private:
  int group_of(int priority) const;

  std::bitset<exception::kCount> enabled_;  // external interrupts, and the SHCSR fault enables
  std::bitset<exception::kCount> pending_;
  std::bitset<exception::kCount> active_;
  std::bitset<exception::kExternalCount> lines_;
  std::array<std::uint8_t, exception::kCount> priority_{};
  std::uint32_t prigroup_ = 0;
};

}  // namespace vistrel::board
