// ADC1 and ADC2: the regular group converted once or continuously, one
// channel or the whole sequence (SCAN), each conversion taking its sample
// time plus 12.5 ADC clocks; EOC and its interrupt at the end of each, the
// calibration that clears CAL when done. A channel's value is what the
// outside puts on its input, in volts against VDDA.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "board/interrupt_source.h"
#include "board/peripheral.h"
#include "board/register_table.h"
#include "board/timed_events.h"
#include "device_wiring.h"

namespace vistrel::board {

class Adc : public Peripheral, public InterruptSource {
 public:
  static constexpr std::uint32_t SR = 0x00;
  static constexpr std::uint32_t CR1 = 0x04;
  static constexpr std::uint32_t CR2 = 0x08;
  static constexpr std::uint32_t SMPR1 = 0x0C;  // channels 10-17, 3 bits each
  static constexpr std::uint32_t SMPR2 = 0x10;  // channels 0-9
  static constexpr std::uint32_t JOFR1 = 0x14;  // to JOFR4 at 0x20
  static constexpr std::uint32_t HTR = 0x24;
  static constexpr std::uint32_t LTR = 0x28;
  static constexpr std::uint32_t SQR1 = 0x2C;  // SQR1[23:20]: L, the sequence length less 1; SQ13-16
  static constexpr std::uint32_t SQR2 = 0x30;  // SQ7-12
  static constexpr std::uint32_t SQR3 = 0x34;  // SQ1-6, 5 bits each
  static constexpr std::uint32_t JSQR = 0x38;
  static constexpr std::uint32_t JDR1 = 0x3C;  // to JDR4 at 0x48
  static constexpr std::uint32_t DR = 0x4C;
  static constexpr std::size_t kWords = DR / 4 + 1;

  static constexpr std::uint32_t EOC = 1u << 1;       // SR[1]
  static constexpr std::uint32_t STRT = 1u << 4;      // SR[4]: a regular conversion has started
  static constexpr std::uint32_t EOCIE = 1u << 5;     // CR1[5]
  static constexpr std::uint32_t SCAN = 1u << 8;      // CR1[8]
  static constexpr std::uint32_t ADON = 1u << 0;      // CR2[0]
  static constexpr std::uint32_t CONT = 1u << 1;      // CR2[1]
  static constexpr std::uint32_t CAL = 1u << 2;       // CR2[2]
  static constexpr std::uint32_t RSTCAL = 1u << 3;    // CR2[3]
  static constexpr std::uint32_t DMA = 1u << 8;       // CR2[8]
  static constexpr std::uint32_t ALIGN = 1u << 11;    // CR2[11]: left-aligned
  static constexpr std::uint32_t EXTSEL = 7u << 17;   // CR2[19:17]: 111 = SWSTART
  static constexpr std::uint32_t EXTTRIG = 1u << 20;  // CR2[20]
  static constexpr std::uint32_t SWSTART = 1u << 22;  // CR2[22]
  static constexpr std::uint32_t TSVREFE = 1u << 23;  // CR2[23]: temperature sensor and VREFINT on

  static constexpr int kTemperatureChannel = 16;
  static constexpr int kVrefintChannel = 17;
  static constexpr double kVdda = 3.3;

  // `volts` gives what lies on an external channel's input (0 to 9) now;
  // `request` sets its request on the interrupt line ADC1 and ADC2 share.
  Adc(DeviceWiring device, std::function<double(int channel)> volts, std::function<void(bool)> request);

  std::string name() const override { return "ADC" + std::to_string(device_.number); }
  RegisterRead read(std::uint32_t offset) override;
  bool write(std::uint32_t offset, std::uint32_t value) override;
  RegisterRead peek(std::uint32_t offset) override;
  NarrowWrite narrow_write(std::uint32_t offset) const override { return registers_.narrow_write(offset); }
  // SR, DR and CR2 hold until the conversion or calibration under way ends.
  std::uint64_t read_stable_until(std::uint32_t offset) const override;
  void reset() override;

  std::uint64_t next_event() const override;
  void raise_due(std::uint64_t now) override;

  // The request to the DMA controller: a conversion ended with DMA set,
  // until DR is read.
  bool dma_request() const { return dma_pending_; }

 private:
  enum class Event { Conversion, Calibration, Count };

  bool powered() const { return (registers_[CR2] & ADON) != 0; }
  int sequence_length() const;
  int channel_at(int index) const;
  std::uint64_t conversion_cycles(int channel) const;
  std::uint16_t convert(int channel) const;
  void start(std::uint64_t at);
  void catch_up();
  void update_line();

  const DeviceWiring device_;
  const std::function<double(int)> volts_;
  const std::function<void(bool)> request_;

  RegisterFile<kWords> registers_;
  bool dma_pending_ = false;
  int index_ = 0;  // the place in the sequence being converted
  // The end of the conversion under way, and of the calibration or its reset.
  TimedEvents<Event> events_;
};

}  // namespace vistrel::board
