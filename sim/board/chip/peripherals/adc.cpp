#include "adc.h"

#include <algorithm>
#include <cmath>

namespace vistrel::board {

namespace {

constexpr std::uint32_t kSrFlags = 0x1F;  // SR[4]: STRT, SR[3]: JSTRT, SR[2]: JEOC, SR[1]: EOC, SR[0]: AWD; rc_w0

constexpr Register kRegisters[] = {
    {Adc::SR, "SR", 0, kSrFlags},
    // CR1[23]: AWDEN, CR1[22]: JAWDEN, CR1[19:16]: DUALMOD, CR1[15:13]: DISCNUM, CR1[12]: JDISCEN,
    // CR1[11]: DISCEN, CR1[10]: JAUTO, CR1[9]: AWDSGL, CR1[8]: SCAN, CR1[7]: JEOCIE, CR1[6]: AWDIE,
    // CR1[5]: EOCIE, CR1[4:0]: AWDCH
    {Adc::CR1, "CR1", 0, 0x00CF'FFFF},
    // CR2[23]: TSVREFE, CR2[22]: SWSTART (reads 0), CR2[21]: JSWSTART, CR2[20]: EXTTRIG,
    // CR2[19:17]: EXTSEL, CR2[15]: JEXTTRIG, CR2[14:12]: JEXTSEL, CR2[11]: ALIGN, CR2[8]: DMA,
    // CR2[3]: RSTCAL, CR2[2]: CAL, CR2[1]: CONT, CR2[0]: ADON
    {Adc::CR2, "CR2", 0, 0x00FE'E90F & ~Adc::SWSTART},
    {Adc::SMPR1, "SMPR1", 0, 0x00FF'FFFF},  // SMPR1[23:0]: SMP17-SMP10, 3 bits each
    {Adc::SMPR2, "SMPR2", 0, 0x3FFF'FFFF},  // SMPR2[29:0]: SMP9-SMP0
    {Adc::JOFR1, "JOFR1", 0, 0x0FFF},       // JOFRx[11:0]: JOFFSETx
    {Adc::JOFR1 + 4, "JOFR2", 0, 0x0FFF},
    {Adc::JOFR1 + 8, "JOFR3", 0, 0x0FFF},
    {Adc::JOFR1 + 12, "JOFR4", 0, 0x0FFF},
    {Adc::HTR, "HTR", 0x0FFF, 0x0FFF},    // HTR[11:0]: HT
    {Adc::LTR, "LTR", 0, 0x0FFF},         // LTR[11:0]: LT
    {Adc::SQR1, "SQR1", 0, 0x00FF'FFFF},  // SQR1[23:20]: L, SQR1[19:0]: SQ16-SQ13, 5 bits each
    {Adc::SQR2, "SQR2", 0, 0x3FFF'FFFF},  // SQR2[29:0]: SQ12-SQ7
    {Adc::SQR3, "SQR3", 0, 0x3FFF'FFFF},  // SQR3[29:0]: SQ6-SQ1
    {Adc::JSQR, "JSQR", 0, 0x003F'FFFF},  // JSQR[21:20]: JL, JSQR[19:0]: JSQ4-JSQ1
    {Adc::JDR1, "JDR1", 0},               // JDRx[15:0]: JDATA, read-only; injected conversions are not made
    {Adc::JDR1 + 4, "JDR2", 0},
    {Adc::JDR1 + 8, "JDR3", 0},
    {Adc::JDR1 + 12, "JDR4", 0},
    {Adc::DR, "DR", 0},  // DR[31:16]: ADC2DATA, DR[15:0]: DATA, read-only
};

// Sample time plus the 12.5 clocks of the conversion, by SMPx: 1.5, 7.5,
// 13.5, 28.5, 41.5, 55.5, 71.5 and 239.5 clocks of sampling.
constexpr std::uint64_t kConversionClocks[8] = {14, 20, 26, 41, 54, 68, 84, 252};
constexpr std::uint64_t kCalibrationClocks = 83;
constexpr std::uint64_t kCalibrationResetClocks = 2;
constexpr double kVrefint = 1.20;
constexpr double kTemperatureVolts = 1.43;  // the sensor at a 25 °C die: V25
}  // namespace

Adc::Adc(DeviceWiring device, std::function<double(int)> volts, std::function<void(bool)> request)
    : device_(std::move(device)), volts_(std::move(volts)), request_(std::move(request)), registers_(kRegisters) {}

int Adc::sequence_length() const {
  return (registers_[CR1] & SCAN) ? static_cast<int>((registers_[SQR1] >> 20) & 0xF) + 1 : 1;
}

// SQ1-6 in SQR3, SQ7-12 in SQR2, SQ13-16 in SQR1.
int Adc::channel_at(int index) const {
  const std::uint32_t sqr = registers_[index < 6 ? SQR3 : index < 12 ? SQR2 : SQR1];
  return static_cast<int>((sqr >> (5 * (index % 6))) & 0x1F);
}

std::uint64_t Adc::conversion_cycles(int channel) const {
  const std::uint32_t smpr = registers_[channel < 10 ? SMPR2 : SMPR1];
  const std::uint32_t field = (smpr >> (3 * (channel % 10))) & 7;
  return kConversionClocks[field] * device_.tick_cycles();
}

// 12 bits of VIN / VDDA, right- or left-aligned in DR.
std::uint16_t Adc::convert(int channel) const {
  double volts = 0;
  if (channel < 10) {
    volts = volts_(channel);
  } else if (registers_[CR2] & TSVREFE) {
    if (channel == kTemperatureChannel) volts = kTemperatureVolts;
    if (channel == kVrefintChannel) volts = kVrefint;
  }
  const double code = std::round(std::clamp(volts, 0.0, kVdda) / kVdda * 4096.0);
  const auto value = static_cast<std::uint16_t>(std::min(code, 4095.0));
  return (registers_[CR2] & ALIGN) ? static_cast<std::uint16_t>(value << 4) : value;
}

void Adc::start(std::uint64_t at) {
  index_ = 0;
  registers_[SR] |= STRT;
  events_.set(Event::Conversion, at + conversion_cycles(channel_at(0)));
}

// Each conversion that has ended leaves its value in DR and sets EOC; a
// continuous conversion with nothing to take each value by DMA jumps to the
// last sequence that has ended, which is all DR would show.
void Adc::catch_up() {
  const std::uint64_t now = device_.cycles;
  if (events_.take(Event::Calibration, now)) registers_[CR2] &= ~(CAL | RSTCAL);
  if (!powered()) return;
  const std::uint32_t cr2 = registers_[CR2];
  if ((cr2 & CONT) && !(cr2 & DMA) && events_.pending(Event::Conversion) && index_ == 0) {
    std::uint64_t sequence = 0;
    for (int i = 0; i < sequence_length(); ++i) sequence += conversion_cycles(channel_at(i));
    const std::uint64_t end = events_.at(Event::Conversion);
    if (now >= end + 2 * sequence) events_.set(Event::Conversion, end + (now - end - sequence) / sequence * sequence);
  }
  while (events_.due(Event::Conversion, now)) {
    const std::uint64_t ended = events_.at(Event::Conversion);
    events_.cancel(Event::Conversion);
    registers_[DR] = convert(channel_at(index_));
    registers_[SR] |= EOC;
    if (registers_[CR2] & DMA) dma_pending_ = true;
    if (++index_ < sequence_length()) {
      events_.set(Event::Conversion, ended + conversion_cycles(channel_at(index_)));
    } else if (registers_[CR2] & CONT) {
      start(ended);
    } else {
      index_ = 0;
    }
    if (dma_pending_) break;  // the DMA takes each value before the next conversion ends
  }
}

void Adc::update_line() { request_((registers_[CR1] & EOCIE) && (registers_[SR] & EOC)); }

RegisterRead Adc::peek(std::uint32_t offset) {
  if (!registers_.holds(offset)) return std::nullopt;
  catch_up();
  return registers_[offset];
}

RegisterRead Adc::read(std::uint32_t offset) {
  const auto value = peek(offset);
  if (offset == DR) {
    registers_[SR] &= ~EOC;  // reading DR clears EOC
    dma_pending_ = false;
    catch_up();
  }
  update_line();
  return value;
}

bool Adc::write(std::uint32_t offset, std::uint32_t value) {
  if (!registers_.holds(offset)) return false;
  catch_up();
  switch (offset) {
    case SR:  // rc_w0
      registers_[SR] &= value | ~kSrFlags;
      break;
    case CR2: {
      // ADON written 1 while already set starts a conversion; so does SWSTART
      // with the regular trigger set to it
      const bool on = powered();
      const bool starts =
          ((value & ADON) && on) || ((value & SWSTART) && (value & EXTTRIG) && (value & EXTSEL) == EXTSEL);
      const bool calibrates = (value & (CAL | RSTCAL)) && on;
      registers_.write(CR2, value);
      if (!powered()) events_.cancel(Event::Conversion);
      if (calibrates) {
        events_.set(
            Event::Calibration,
            device_.cycles + ((value & CAL) ? kCalibrationClocks : kCalibrationResetClocks) * device_.tick_cycles());
      } else if (starts && !events_.pending(Event::Conversion)) {
        start(device_.cycles);
      }
      break;
    }
    default:
      registers_.write(offset, value);  // DR and JDR1-4 are read-only
      break;
  }
  update_line();
  return true;
}

std::uint64_t Adc::read_stable_until(std::uint32_t offset) const {
  if (offset != SR && offset != DR && offset != CR2) return kNeverChanges;
  return std::min(events_.at(Event::Calibration), powered() ? events_.at(Event::Conversion) : kNeverChanges);
}

// The board steps out at a conversion's end only for what must see it then.
std::uint64_t Adc::next_event() const {
  return powered() && ((registers_[CR1] & EOCIE) || (registers_[CR2] & DMA)) ? events_.at(Event::Conversion)
                                                                             : kNeverChanges;
}

void Adc::raise_due(std::uint64_t) {
  catch_up();
  update_line();
}

void Adc::reset() {
  registers_.reset();
  dma_pending_ = false;
  index_ = 0;
  events_.cancel_all();
  request_(false);
}

}  // namespace vistrel::board
