#include "chip_peripherals.h"

namespace vistrel::board {

namespace {

struct Place {
  int number;
  std::uint32_t base;
  int irq;
  ClockBus bus;
  std::uint32_t enable_bit;
  const char* enable_name;
};

constexpr Place kUsarts[] = {
    {1, 0x4001'3800, 37, ClockBus::Apb2, 1u << 14, "APB2ENR USART1EN"},
    {2, 0x4000'4400, 38, ClockBus::Apb1, 1u << 17, "APB1ENR USART2EN"},
    {3, 0x4000'4800, 39, ClockBus::Apb1, 1u << 18, "APB1ENR USART3EN"},
};
// TIM1's is its update interrupt, TIM1_UP.
constexpr Place kTimers[] = {
    {1, 0x4001'2C00, 25, ClockBus::Apb2, 1u << 11, "APB2ENR TIM1EN"},
    {2, 0x4000'0000, 28, ClockBus::Apb1, 1u << 0, "APB1ENR TIM2EN"},
    {3, 0x4000'0400, 29, ClockBus::Apb1, 1u << 1, "APB1ENR TIM3EN"},
    {4, 0x4000'0800, 30, ClockBus::Apb1, 1u << 2, "APB1ENR TIM4EN"},
};
// Both converters share ADC1_2.
constexpr Place kAdcs[] = {
    {1, 0x4001'2400, 18, ClockBus::Apb2, 1u << 9, "APB2ENR ADC1EN"},
    {2, 0x4001'2800, 18, ClockBus::Apb2, 1u << 10, "APB2ENR ADC2EN"},
};
constexpr Place kDma = {1, 0x4002'0000, 11, ClockBus::Ahb, 1u << 0, "AHBENR DMA1EN"};

// The DMA1 channels of the requests: ADC1 on 1, USART3 TX and RX on 2 and 3,
// USART1's on 4 and 5, USART2 RX and TX on 6 and 7.
constexpr int kUsartTxChannel[3] = {4, 7, 2};
constexpr int kUsartRxChannel[3] = {5, 6, 3};
constexpr int kAdc1Channel = 1;

// ADC channels 0-7 are PA0-PA7, 8 and 9 are PB0 and PB1.
char adc_port(int channel) { return channel < 8 ? 'A' : 'B'; }
int adc_pin(int channel) { return channel < 8 ? channel : channel - 8; }

}  // namespace

ClockGate ChipPeripherals::gate(ClockBus bus, std::uint32_t enable_bit, std::uint32_t base,
                                const std::string& enable_name, std::function<std::uint32_t()> divider) {
  return {[this, bus, enable_bit] { return wiring_.clock_on(bus, enable_bit); },
          [divider = std::move(divider)] { return std::uint64_t{divider()}; },
          [this, base, enable_name](std::uint32_t offset, std::uint32_t value) {
            wiring_.ignored(base + offset, value, "the peripheral's clock is off: " + enable_name + " is clear");
          }};
}

ChipPeripherals::ChipPeripherals(ChipWiring wiring) : wiring_(std::move(wiring)) {
  const Rcc& rcc = wiring_.rcc;
  auto bus_divider = [&rcc](ClockBus bus) -> std::function<std::uint32_t()> {
    if (bus == ClockBus::Apb1) return [&rcc] { return rcc.apb1_divider(); };
    return [&rcc] { return rcc.apb2_divider(); };
  };
  auto timer_divider = [&rcc](ClockBus bus) -> std::function<std::uint32_t()> {
    if (bus == ClockBus::Apb1) return [&rcc] { return Rcc::timer_divider(rcc.apb1_divider()); };
    return [&rcc] { return Rcc::timer_divider(rcc.apb2_divider()); };
  };
  for (const Place& p : kUsarts) {
    usarts_[static_cast<std::size_t>(p.number - 1)] = std::make_unique<Usart>(
        p.number, p.irq, wiring_.cycles, wiring_.exceptions,
        gate(p.bus, p.enable_bit, p.base, p.enable_name, bus_divider(p.bus)),
        [this, n = p.number](bool level) { wiring_.tx_level(n, level); });
    mapped_.push_back({p.base, usarts_[static_cast<std::size_t>(p.number - 1)].get()});
  }
  for (const Place& p : kTimers) {
    timers_[static_cast<std::size_t>(p.number - 1)] =
        std::make_unique<Timer>(p.number, p.irq, wiring_.cycles, wiring_.exceptions,
                                gate(p.bus, p.enable_bit, p.base, p.enable_name, timer_divider(p.bus)));
    mapped_.push_back({p.base, timers_[static_cast<std::size_t>(p.number - 1)].get()});
  }
  for (const Place& p : kAdcs) {
    adcs_[static_cast<std::size_t>(p.number - 1)] = std::make_unique<Adc>(
        p.number, p.irq, wiring_.cycles, wiring_.exceptions,
        gate(p.bus, p.enable_bit, p.base, p.enable_name, [&rcc] { return rcc.adc_divider(); }),
        [this](int channel) { return wiring_.volts(adc_port(channel), adc_pin(channel)); });
    mapped_.push_back({p.base, adcs_[static_cast<std::size_t>(p.number - 1)].get()});
  }
  dma_ = std::make_unique<Dma>(kDma.irq, wiring_.exceptions,
                               gate(kDma.bus, kDma.enable_bit, kDma.base, kDma.enable_name, [] { return 1u; }),
                               wiring_.dma_bus);
  mapped_.push_back({kDma.base, dma_.get()});
  for (int i = 0; i < 3; ++i) {
    Usart* usart = usarts_[static_cast<std::size_t>(i)].get();
    dma_->connect(kUsartTxChannel[i], [usart] { return usart->transmit_request(); });
    dma_->connect(kUsartRxChannel[i], [usart] { return usart->receive_request(); });
  }
  Adc* adc1 = adcs_[0].get();
  dma_->connect(kAdc1Channel, [adc1] { return adc1->dma_request(); });
}

std::vector<InterruptSource*> ChipPeripherals::interrupt_sources() {
  std::vector<InterruptSource*> sources;
  for (auto& usart : usarts_) sources.push_back(usart.get());
  for (auto& timer : timers_) sources.push_back(timer.get());
  for (auto& adc : adcs_) sources.push_back(adc.get());
  return sources;
}

void ChipPeripherals::reset() {
  for (Mapped& m : mapped_) m.model->reset();
}

}  // namespace vistrel::board
