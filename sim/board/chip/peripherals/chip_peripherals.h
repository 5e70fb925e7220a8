// The medium-density line's serial, timer, converter and DMA peripherals:
// where each lies, which interrupt it raises, which clock gate feeds it and
// which DMA channel serves its requests.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "adc.h"
#include "board/chip/rcc.h"
#include "bxcan.h"
#include "dma.h"
#include "i2c.h"
#include "shared_line.h"
#include "spi.h"
#include "timer.h"
#include "usart.h"
#include "usb.h"

namespace vistrel::board {

// What the board gives the peripherals.
struct ChipWiring {
  const std::uint64_t& cycles;
  Exceptions& exceptions;
  const Rcc& rcc;
  DmaBus& dma_bus;
  // TX of USART n (1 to 3), as its transmitter drives it, from `cycle` on.
  std::function<void(int usart, bool level, std::uint64_t cycle)> tx_level;
  // What lies on a pin used as an analog input, in volts.
  std::function<double(char port, int pin)> volts;
  // The pins of timer n's (1 to 4) channels.
  std::function<TimerPins(int timer)> timer_pins;
  // A write at `address` that asks for what the chip cannot do: a firmware fault.
  std::function<void(std::uint32_t address, const std::string& why)> misuse;
  // SCL and SDA of I2C n (1 or 2) as the bus takes them, from `cycle` on.
  std::function<void(int i2c, bool scl, bool sda, std::uint64_t cycle)> i2c_lines;
  // SCK, MOSI and NSS of SPI n (1 or 2) as the master drives them, from `cycle` on.
  std::function<void(int spi, bool sck, bool mosi, bool nss, std::uint64_t cycle)> spi_lines;
  // A write at `address` the chip ignores, and why.
  std::function<void(std::uint32_t address, std::uint32_t value, const std::string& why)> ignored_write;
};

class ChipPeripherals {
 public:
  struct Mapped {
    std::uint32_t base;
    Peripheral* model;
    ClockGate gate;
    std::uint32_t size = 0x400;
  };

  explicit ChipPeripherals(ChipWiring wiring);

  const std::vector<Mapped>& mapped() const { return mapped_; }
  std::vector<InterruptSource*> interrupt_sources();
  Usart& usart(int number) { return *usarts_.at(static_cast<std::size_t>(number - 1)); }
  Timer& timer(int number) { return *timers_.at(static_cast<std::size_t>(number - 1)); }
  Adc& adc(int number) { return *adcs_.at(static_cast<std::size_t>(number - 1)); }
  Dma& dma() { return *dma_; }
  I2c& i2c(int number) { return *i2cs_.at(static_cast<std::size_t>(number - 1)); }
  Spi& spi(int number) { return *spis_.at(static_cast<std::size_t>(number - 1)); }
  BxCan& can() { return *can_; }
  Usb& usb() { return *usb_; }
  // The firmware has changed what a pin shows: the timers' inputs look again.
  void sample_timer_inputs();
  // The DMA controller's clock gate: it moves nothing while its clock is off.
  static const ClockGate kDmaGate;

  ChipWiring wiring_;
  std::array<std::unique_ptr<Usart>, 3> usarts_;
  std::array<std::unique_ptr<Timer>, 4> timers_;
  std::array<std::unique_ptr<Adc>, 2> adcs_;
  std::unique_ptr<Dma> dma_;
  std::array<std::unique_ptr<I2c>, 2> i2cs_;
  std::array<std::unique_ptr<Spi>, 2> spis_;
  std::unique_ptr<BxCan> can_;
  SharedLine usb_lp_can_rx0_;
  SharedLine usb_hp_can_tx_;
  SharedLine adc1_2_;
  std::unique_ptr<Usb> usb_;
  std::vector<Mapped> mapped_;
};

}  // namespace vistrel::board
