// General-purpose and advanced-control timers (TIM1 to TIM4): the time base
// (the prescaler, the auto-reload register with its preload, the counter
// counting up, down or centre-aligned, one-pulse mode, the update event with
// UIF and its interrupt) and the four capture/compare channels.
//
// A channel in output mode compares the counter with its CCR (preloaded at
// the update event when OCxPE is set): on a match it sets CCxIF and, as OCxM
// asks, drives OCxREF active, inactive or the other way; in the PWM modes
// OCxREF follows the counter's side of CCR. OCx is OCxREF, inverted by CCxP,
// while CCxE enables it (and on TIM1 BDTR's MOE), and 0 otherwise. A channel
// in input mode takes TIx, the pin of its own or its neighbour's channel
// (CCxS), through the ICxF filter and on the edge CCxP selects, each
// ICxPSC-th edge latching CNT into CCR with CCxIF, CCxOF when CCxIF was
// still set. The break and dead-time features, encoder and slave modes, and
// the timers' DMA requests are not modelled.
//
// The count is worked out from the core's cycle count when it is looked at;
// nothing runs per tick. Outputs change at the counts where the counter
// meets a CCR or updates: each is an event of its own, at its own cycle.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "board/interrupt_source.h"
#include "board/peripheral.h"
#include "board/register_table.h"
#include "board/timed_events.h"
#include "device_wiring.h"

namespace vistrel::board {

// What a timer's channels meet on their pins; inputs and channels count 1 to 4.
struct TimerPins {
  // The level on TIn's pin as its input buffer sees it, and the first core
  // cycle at which it may change with no access of the core.
  std::function<bool(int input)> level;
  std::function<std::uint64_t(int input)> stable_until;
  // OCn takes `level` at core cycle `cycle`.
  std::function<void(int channel, bool level, std::uint64_t cycle)> output;
};

class Timer : public Peripheral, public InterruptSource {
 public:
  static constexpr std::uint32_t CR1 = 0x00;
  static constexpr std::uint32_t CR2 = 0x04;
  static constexpr std::uint32_t SMCR = 0x08;
  static constexpr std::uint32_t DIER = 0x0C;
  static constexpr std::uint32_t SR = 0x10;
  static constexpr std::uint32_t EGR = 0x14;
  static constexpr std::uint32_t CCMR1 = 0x18;
  static constexpr std::uint32_t CCMR2 = 0x1C;
  static constexpr std::uint32_t CCER = 0x20;
  static constexpr std::uint32_t CNT = 0x24;
  static constexpr std::uint32_t PSC = 0x28;
  static constexpr std::uint32_t ARR = 0x2C;
  static constexpr std::uint32_t RCR = 0x30;
  static constexpr std::uint32_t CCR1 = 0x34;  // CCR1 to CCR4, a word apart
  static constexpr std::uint32_t CCR4 = 0x40;
  static constexpr std::uint32_t BDTR = 0x44;
  static constexpr std::uint32_t DCR = 0x48;
  static constexpr std::uint32_t DMAR = 0x4C;

  static constexpr std::uint32_t CEN = 1u << 0;    // CR1[0]
  static constexpr std::uint32_t UDIS = 1u << 1;   // CR1[1]: no update events
  static constexpr std::uint32_t URS = 1u << 2;    // CR1[2]: only over- and underflow set UIF
  static constexpr std::uint32_t OPM = 1u << 3;    // CR1[3]: one-pulse
  static constexpr std::uint32_t DIR = 1u << 4;    // CR1[4]: down
  static constexpr std::uint32_t CMS = 3u << 5;    // CR1[6:5]: centre-aligned modes
  static constexpr std::uint32_t ARPE = 1u << 7;   // CR1[7]: ARR preloaded
  static constexpr std::uint32_t CKD = 3u << 8;    // CR1[9:8]: the filters' clock division
  static constexpr std::uint32_t UIE = 1u << 0;    // DIER[0]
  static constexpr std::uint32_t CC1IE = 1u << 1;  // DIER[4:1]: CC1IE to CC4IE
  static constexpr std::uint32_t UIF = 1u << 0;    // SR[0]
  static constexpr std::uint32_t CC1IF = 1u << 1;  // SR[4:1]: CC1IF to CC4IF
  static constexpr std::uint32_t CC1OF = 1u << 9;  // SR[12:9]: CC1OF to CC4OF
  static constexpr std::uint32_t UG = 1u << 0;     // EGR[0]
  static constexpr std::uint32_t CC1G = 1u << 1;   // EGR[4:1]: CC1G to CC4G
  static constexpr std::uint32_t CC1E = 1u << 0;   // CCER[4n]: CCxE, channel x = n + 1
  static constexpr std::uint32_t CC1P = 1u << 1;   // CCER[4n+1]: CCxP
  static constexpr std::uint32_t MOE = 1u << 15;   // BDTR[15]: TIM1's main output enable

  // CCMR1 and CCMR2 hold a byte a channel: CCxS[1:0] (00 output, 01 and 10
  // input), then OCxFE, OCxPE, OCxM[2:0], OCxCE in output mode, or
  // ICxPSC[1:0] and ICxF[3:0] in input mode.
  enum class OutputMode { Frozen, ActiveOnMatch, InactiveOnMatch, Toggle, ForceInactive, ForceActive, Pwm1, Pwm2 };

  // The device's interrupt is the update interrupt, `cc_irq` the
  // capture/compare one (the same on the timers with one global interrupt);
  // `main_output` whether BDTR's MOE gates the outputs.
  Timer(DeviceWiring device, int cc_irq, bool main_output, TimerPins pins);

  std::string name() const override { return "TIM" + std::to_string(device_.number); }
  RegisterRead read(std::uint32_t offset) override;
  bool write(std::uint32_t offset, std::uint32_t value) override;
  RegisterRead peek(std::uint32_t offset) override;
  // SR holds until the next update, compare or capture, CNT until the next
  // count, a CCR until the next capture.
  std::uint64_t read_stable_until(std::uint32_t offset) const override;
  NarrowWrite narrow_write(std::uint32_t offset) const override { return registers_.narrow_write(offset); }
  void reset() override;

  std::uint64_t next_event() const override;
  void raise_due(std::uint64_t now) override;

  // Looks at the input pins again: the firmware has changed what a pin shows.
  void sample_inputs();
  // Whether OCn (1-4) drives its pin, and the level it drives.
  bool drives(int channel) const { return (published_ >> (channel - 1)) & 1; }
  bool output_level(int channel) const { return (shown_ >> (channel - 1)) & 1; }

 private:
  static constexpr int kChannels = 4;
  static constexpr std::uint32_t ccr_offset(int c) { return CCR1 + 4 * static_cast<std::uint32_t>(c); }

  bool counting() const { return (registers_[CR1] & CEN) && arr_shadow_ != 0; }
  bool centre() const { return (registers_[CR1] & CMS) != 0; }
  std::uint64_t count_cycles() const { return (std::uint64_t{psc_shadow_} + 1) * device_.tick_cycles(); }
  std::uint64_t counts_to_update() const;
  std::uint64_t counts_to(std::uint32_t value) const;
  std::uint64_t next_update() const;
  std::uint64_t next_step() const;
  std::uint64_t next_input() const;
  void update_event(bool sets_flag);
  void catch_up();
  void advance_to(std::uint64_t cycle);
  bool step();
  void skip_periods(std::uint64_t limit);
  void update_line();

  // ---- Channels
  std::uint32_t mode_byte(int c) const {
    return ((c < 2 ? registers_[CCMR1] : registers_[CCMR2]) >> (8 * (c & 1))) & 0xFF;
  }
  bool is_input(int c) const { return (mode_byte(c) & 3) != 0; }
  OutputMode output_mode(int c) const { return static_cast<OutputMode>((mode_byte(c) >> 4) & 7); }
  bool enabled(int c) const { return (registers_[CCER] >> (4 * c)) & CC1E; }
  bool inverted(int c) const { return (registers_[CCER] >> (4 * c)) & CC1P; }
  bool outputs(int c) const { return !is_input(c) && enabled(c) && (!main_output_ || (registers_[BDTR] & MOE)); }
  bool any_output() const;
  int input_of(int c) const;
  bool input_used(int n) const;
  std::uint64_t filter_cycles(int n) const;
  bool flags_match() const;
  bool pwm_active(int c) const;
  bool ref_at(int c, bool match) const;
  void settle_refs();
  void counter_moved();
  void publish(std::uint64_t at);
  void capture(int c);
  void look_at_inputs(std::uint64_t now);
  void filtered_edge(int n);
  void take_inputs_afresh();

  const DeviceWiring device_;
  const int cc_irq_;
  const bool main_output_;
  const TimerPins pins_;

  // CR1 without DIR, which is down_; CNT is cnt_; a CCR reads its preload, or the capture
  RegisterFile<DMAR / 4 + 1> registers_;
  std::uint32_t psc_shadow_ = 0;
  std::uint32_t arr_shadow_ = 0xFFFF;
  std::uint32_t cnt_ = 0;
  bool down_ = false;       // the direction the counter goes
  std::uint64_t base_ = 0;  // the cycle at which the counter held cnt_, at a count's start

  std::array<std::uint32_t, kChannels> compared_{};  // what the counter is compared with
  std::array<unsigned, kChannels> edges_{};          // edges towards the next capture (ICxPSC)
  std::uint8_t ref_ = 0;                             // OCxREF of each channel
  std::uint8_t shown_ = 0;                           // OCx as last told
  std::uint8_t published_ = 0;                       // the channels that drive their pin

  // Inputs TI1-TI4: the pin's level as last seen, the filter's output, when
  // the pin may next change, and when the filter's output follows it.
  std::uint8_t raw_ = 0, filtered_ = 0, used_ = 0;
  TimedEvents<int, kChannels> raw_due_;
  TimedEvents<int, kChannels> filter_at_;
  bool catching_up_ = false;         // within catch_up(), whose outputs may move the inputs' pins
  std::uint64_t publishing_at_ = 0;  // the cycle of the output change being told
};

}  // namespace vistrel::board
