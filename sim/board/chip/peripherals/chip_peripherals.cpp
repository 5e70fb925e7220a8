#include "chip_peripherals.h"

namespace vistrel::board {

namespace {

struct Place {
  int number;
  std::uint32_t base;
  int irq;
  ClockGate gate;
};

constexpr Place kUsarts[] = {
    {1, 0x4001'3800, 37, {Bus::Apb2, 1u << 14, "USART1EN"}},
    {2, 0x4000'4400, 38, {Bus::Apb1, 1u << 17, "USART2EN"}},
    {3, 0x4000'4800, 39, {Bus::Apb1, 1u << 18, "USART3EN"}},
};
// TIM1's is its update interrupt, TIM1_UP; its channels have TIM1_CC of
// their own, where TIM2-4 have one global interrupt each.
constexpr int kTim1CcIrq = 27;
constexpr Place kTimers[] = {
    {1, 0x4001'2C00, 25, {Bus::Apb2, 1u << 11, "TIM1EN"}},
    {2, 0x4000'0000, 28, {Bus::Apb1, 1u << 0, "TIM2EN"}},
    {3, 0x4000'0400, 29, {Bus::Apb1, 1u << 1, "TIM3EN"}},
    {4, 0x4000'0800, 30, {Bus::Apb1, 1u << 2, "TIM4EN"}},
};
// Both converters share ADC1_2.
constexpr Place kAdcs[] = {
    {1, 0x4001'2400, 18, {Bus::Apb2, 1u << 9, "ADC1EN"}},
    {2, 0x4001'2800, 18, {Bus::Apb2, 1u << 10, "ADC2EN"}},
};
constexpr std::uint32_t kDmaBase = 0x4002'0000;
constexpr int kDmaFirstIrq = 11;

// The DMA1 channels of the requests: ADC1 on 1, USART3 TX and RX on 2 and 3,
// USART1's on 4 and 5, USART2 RX and TX on 6 and 7.
constexpr int kUsartTxChannel[3] = {4, 7, 2};
constexpr int kUsartRxChannel[3] = {5, 6, 3};
constexpr int kAdc1Channel = 1;
// I2C1 and I2C2: event interrupts 31 and 33, each error interrupt the next;
// TX and RX on DMA1 channels 6 and 7, and 4 and 5.
constexpr Place kI2cs[] = {
    {1, 0x4000'5400, 31, {Bus::Apb1, 1u << 21, "I2C1EN"}},
    {2, 0x4000'5800, 33, {Bus::Apb1, 1u << 22, "I2C2EN"}},
};
constexpr int kI2cTxChannel[2] = {6, 4};
constexpr int kI2cRxChannel[2] = {7, 5};
// SPI1 on APB2 and SPI2 on APB1, interrupts 35 and 36; RX and TX on DMA1
// channels 2 and 3, and 4 and 5.
constexpr Place kSpis[] = {
    {1, 0x4001'3000, 35, {Bus::Apb2, 1u << 12, "SPI1EN"}},
    {2, 0x4000'3800, 36, {Bus::Apb1, 1u << 14, "SPI2EN"}},
};
constexpr int kSpiRxChannel[2] = {2, 4};
constexpr int kSpiTxChannel[2] = {3, 5};

// bxCAN on APB1; its transmit and FIFO 0 interrupts share their lines with USB.
constexpr std::uint32_t kCanBase = 0x4000'6400;
constexpr ClockGate kCanGate = {Bus::Apb1, 1u << 25, "CANEN"};
constexpr int kCanRx1Irq = 21;
constexpr int kCanSceIrq = 22;
// The USB's registers and its packet memory after them; USB_LP_CAN1_RX0
// and USB_HP_CAN1_TX, shared with CAN.
constexpr Place kUsb = {1, 0x4000'5C00, 20, {Bus::Apb1, 1u << 23, "USBEN"}};
constexpr int kUsbHpIrq = 19;

// ADC channels 0-7 are PA0-PA7, 8 and 9 are PB0 and PB1.
char adc_port(int channel) { return channel < 8 ? 'A' : 'B'; }
int adc_pin(int channel) { return channel < 8 ? channel : channel - 8; }

}  // namespace

const ClockGate ChipPeripherals::kDmaGate = {Bus::Ahb, 1u << 0, "DMA1EN"};

ChipPeripherals::ChipPeripherals(ChipWiring wiring)
    : wiring_(std::move(wiring)),
      usb_lp_can_rx0_(wiring_.exceptions, kUsb.irq),
      usb_hp_can_tx_(wiring_.exceptions, kUsbHpIrq),
      adc1_2_(wiring_.exceptions, kAdcs[0].irq) {
  const Rcc* rcc = &wiring_.rcc;
  auto bus_cycles = [rcc](Bus bus) -> std::function<std::uint64_t()> {
    if (bus == Bus::Apb1) return [rcc] { return rcc->apb1_divider(); };
    return [rcc] { return rcc->apb2_divider(); };
  };
  auto timer_cycles = [rcc](Bus bus) -> std::function<std::uint64_t()> {
    if (bus == Bus::Apb1) return [rcc] { return Rcc::timer_divider(rcc->apb1_divider()); };
    return [rcc] { return Rcc::timer_divider(rcc->apb2_divider()); };
  };
  for (const Place& p : kUsarts) {
    usarts_[static_cast<std::size_t>(p.number - 1)] = std::make_unique<Usart>(
        DeviceWiring{p.number, p.irq, wiring_.cycles, wiring_.exceptions, bus_cycles(p.gate.bus)},
        [this, n = p.number](bool level, std::uint64_t cycle) { wiring_.tx_level(n, level, cycle); },
        [this, base = p.base](std::uint32_t offset, const std::string& why) { wiring_.misuse(base + offset, why); });
    mapped_.push_back({p.base, usarts_[static_cast<std::size_t>(p.number - 1)].get(), p.gate});
  }
  for (const Place& p : kTimers) {
    const bool advanced = p.number == 1;
    timers_[static_cast<std::size_t>(p.number - 1)] = std::make_unique<Timer>(
        DeviceWiring{p.number, p.irq, wiring_.cycles, wiring_.exceptions, timer_cycles(p.gate.bus)},
        advanced ? kTim1CcIrq : p.irq, advanced, wiring_.timer_pins(p.number));
    mapped_.push_back({p.base, timers_[static_cast<std::size_t>(p.number - 1)].get(), p.gate});
  }
  for (const Place& p : kAdcs) {
    const SharedLine::User user = p.number == 1 ? SharedLine::kAdc1 : SharedLine::kAdc2;
    adcs_[static_cast<std::size_t>(p.number - 1)] = std::make_unique<Adc>(
        DeviceWiring{p.number, p.irq, wiring_.cycles, wiring_.exceptions,
                     [rcc] { return std::uint64_t{rcc->adc_divider()}; }},
        [this](int channel) { return wiring_.volts(adc_port(channel), adc_pin(channel)); },
        [this, user](bool request) { adc1_2_.set(user, request); });
    mapped_.push_back({p.base, adcs_[static_cast<std::size_t>(p.number - 1)].get(), p.gate});
  }
  dma_ = std::make_unique<Dma>(kDmaFirstIrq, wiring_.exceptions, wiring_.dma_bus);
  mapped_.push_back({kDmaBase, dma_.get(), kDmaGate});
  for (int i = 0; i < 3; ++i) {
    Usart* usart = usarts_[static_cast<std::size_t>(i)].get();
    dma_->connect(kUsartTxChannel[i], [usart] { return usart->transmit_request(); });
    dma_->connect(kUsartRxChannel[i], [usart] { return usart->receive_request(); });
  }
  Adc* adc1 = adcs_[0].get();
  dma_->connect(kAdc1Channel, [adc1] { return adc1->dma_request(); });
  for (const Place& p : kI2cs) {
    const auto index = static_cast<std::size_t>(p.number - 1);
    Dma* dma = dma_.get();
    i2cs_[index] = std::make_unique<I2c>(
        DeviceWiring{p.number, p.irq, wiring_.cycles, wiring_.exceptions, bus_cycles(p.gate.bus)},
        [this, n = p.number](bool scl, bool sda, std::uint64_t cycle) { wiring_.i2c_lines(n, scl, sda, cycle); },
        [this, base = p.base](std::uint32_t offset, const std::string& why) { wiring_.misuse(base + offset, why); },
        [dma, channel = kI2cRxChannel[index]] { return dma->items_left(channel); });
    mapped_.push_back({p.base, i2cs_[index].get(), p.gate});
    I2c* i2c = i2cs_[index].get();
    dma_->connect(kI2cTxChannel[index], [i2c] { return i2c->transmit_request(); });
    dma_->connect(kI2cRxChannel[index], [i2c] { return i2c->receive_request(); });
  }
  for (const Place& p : kSpis) {
    const auto index = static_cast<std::size_t>(p.number - 1);
    spis_[index] = std::make_unique<Spi>(
        DeviceWiring{p.number, p.irq, wiring_.cycles, wiring_.exceptions, bus_cycles(p.gate.bus)},
        [this, n = p.number](bool sck, bool mosi, bool nss, std::uint64_t cycle) {
          wiring_.spi_lines(n, sck, mosi, nss, cycle);
        },
        [this, base = p.base](std::uint32_t offset, const std::string& why) { wiring_.misuse(base + offset, why); });
    mapped_.push_back({p.base, spis_[index].get(), p.gate});
    Spi* spi = spis_[index].get();
    dma_->connect(kSpiTxChannel[index], [spi] { return spi->transmit_request(); });
    dma_->connect(kSpiRxChannel[index], [spi] { return spi->receive_request(); });
  }
  can_ = std::make_unique<BxCan>(
      DeviceWiring{1, kUsbHpIrq, wiring_.cycles, wiring_.exceptions, bus_cycles(kCanGate.bus)},
      [this](BxCan::Line line, bool request) {
        switch (line) {
          case BxCan::Line::Tx:
            return usb_hp_can_tx_.set(SharedLine::kCan, request);
          case BxCan::Line::Rx0:
            return usb_lp_can_rx0_.set(SharedLine::kCan, request);
          case BxCan::Line::Rx1:
            return wiring_.exceptions.set_line(kCanRx1Irq, request);
          case BxCan::Line::Sce:
            return wiring_.exceptions.set_line(kCanSceIrq, request);
        }
      },
      [this](std::uint32_t offset, std::uint32_t value, const std::string& why) {
        wiring_.ignored_write(kCanBase + offset, value, why);
      });
  mapped_.push_back({kCanBase, can_.get(), kCanGate});
  usb_ = std::make_unique<Usb>(
      DeviceWiring{kUsb.number, kUsb.irq, wiring_.cycles, wiring_.exceptions, bus_cycles(kUsb.gate.bus)},
      [this](bool low_priority, bool high_priority) {
        usb_lp_can_rx0_.set(SharedLine::kUsb, low_priority);
        usb_hp_can_tx_.set(SharedLine::kUsb, high_priority);
      },
      [rcc] { return rcc->clock_on(kUsb.gate) ? rcc->usb_clock_hz() : 0; },
      [this](std::uint32_t offset, const std::string& why) { wiring_.misuse(kUsb.base + offset, why); });
  mapped_.push_back({kUsb.base, usb_.get(), kUsb.gate, Usb::kSize});
}

void ChipPeripherals::sample_timer_inputs() {
  for (auto& timer : timers_) timer->sample_inputs();
}

std::vector<InterruptSource*> ChipPeripherals::interrupt_sources() {
  std::vector<InterruptSource*> sources;
  for (auto& usart : usarts_) sources.push_back(usart.get());
  for (auto& timer : timers_) sources.push_back(timer.get());
  for (auto& adc : adcs_) sources.push_back(adc.get());
  for (auto& i2c : i2cs_) sources.push_back(i2c.get());
  for (auto& spi : spis_) sources.push_back(spi.get());
  sources.push_back(can_.get());
  sources.push_back(usb_.get());
  return sources;
}

}  // namespace vistrel::board
