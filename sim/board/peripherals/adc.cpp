#include "adc.h"

#include <algorithm>
#include <cmath>

namespace vistrel::board {

namespace {
// Sample time plus the 12.5 clocks of the conversion, by SMPx: 1.5, 7.5,
// 13.5, 28.5, 41.5, 55.5, 71.5 and 239.5 clocks of sampling.
constexpr std::uint64_t kConversionClocks[8] = {14, 20, 26, 41, 54, 68, 84, 252};
constexpr std::uint64_t kCalibrationClocks = 83;
constexpr std::uint64_t kCalibrationResetClocks = 2;
constexpr double kVrefint = 1.20;
constexpr std::uint32_t kSrFlags = 0x1F;  // STRT, JSTRT, JEOC, EOC, AWD
}  // namespace

Adc::Adc(DeviceWiring device, std::function<double(int)> volts)
    : device_(std::move(device)), volts_(std::move(volts)) {}

int Adc::sequence_length() const { return (cr1_ & SCAN) ? static_cast<int>((sqr1_ >> 20) & 0xF) + 1 : 1; }

// SQ1-6 in SQR3, SQ7-12 in SQR2, SQ13-16 in SQR1.
int Adc::channel_at(int index) const {
  const std::uint32_t sqr = index < 6 ? sqr3_ : index < 12 ? sqr2_ : sqr1_;
  return static_cast<int>((sqr >> (5 * (index % 6))) & 0x1F);
}

std::uint64_t Adc::conversion_cycles(int channel) const {
  const std::uint32_t smpr = channel < 10 ? smpr2_ : smpr1_;
  const std::uint32_t field = (smpr >> (3 * (channel % 10))) & 7;
  return kConversionClocks[field] * device_.tick_cycles();
}

// 12 bits of VIN / VDDA, right- or left-aligned in DR.
std::uint16_t Adc::convert(int channel) const {
  double volts = 0;
  if (channel < 10) {
    volts = volts_(channel);
  } else if (cr2_ & TSVREFE) {
    if (channel == kTemperatureChannel) volts = temperature_volts_;
    if (channel == kVrefintChannel) volts = kVrefint;
  }
  const double code = std::round(std::clamp(volts, 0.0, kVdda) / kVdda * 4096.0);
  const auto value = static_cast<std::uint16_t>(std::min(code, 4095.0));
  return (cr2_ & ALIGN) ? static_cast<std::uint16_t>(value << 4) : value;
}

void Adc::start(std::uint64_t at) {
  index_ = 0;
  sr_ |= STRT;
  end_ = at + conversion_cycles(channel_at(0));
}

// Each conversion that has ended leaves its value in DR and sets EOC; a
// continuous conversion with nothing to take each value by DMA jumps to the
// last sequence that has ended, which is all DR would show.
void Adc::catch_up() {
  const std::uint64_t now = device_.cycles;
  if (cal_end_ <= now) {
    cr2_ &= ~(CAL | RSTCAL);
    cal_end_ = kNeverChanges;
  }
  if (!powered()) return;
  if ((cr2_ & CONT) && !(cr2_ & DMA) && end_ != kNeverChanges && index_ == 0) {
    std::uint64_t sequence = 0;
    for (int i = 0; i < sequence_length(); ++i) sequence += conversion_cycles(channel_at(i));
    if (now >= end_ + 2 * sequence) end_ += (now - end_ - sequence) / sequence * sequence;
  }
  while (end_ <= now) {
    dr_ = convert(channel_at(index_));
    sr_ |= EOC;
    if (cr2_ & DMA) dma_pending_ = true;
    const std::uint64_t ended = end_;
    end_ = kNeverChanges;
    if (++index_ < sequence_length()) {
      end_ = ended + conversion_cycles(channel_at(index_));
    } else if (cr2_ & CONT) {
      start(ended);
    } else {
      index_ = 0;
    }
    if (dma_pending_) break;  // the DMA takes each value before the next conversion ends
  }
}

void Adc::update_line() { device_.exceptions.set_line(device_.irq, (cr1_ & EOCIE) && (sr_ & EOC)); }

RegisterRead Adc::peek(std::uint32_t offset) {
  if (offset > DR || (offset & 3)) return std::nullopt;
  catch_up();
  switch (offset) {
    case SR:
      return sr_;
    case CR1:
      return cr1_;
    case CR2:
      return cr2_;
    case SMPR1:
      return smpr1_;
    case SMPR2:
      return smpr2_;
    case HTR:
      return htr_;
    case LTR:
      return ltr_;
    case SQR1:
      return sqr1_;
    case SQR2:
      return sqr2_;
    case SQR3:
      return sqr3_;
    case JSQR:
      return jsqr_;
    case DR:
      return dr_;
    case JOFR1:
    case JOFR1 + 4:
    case JOFR1 + 8:
    case JOFR1 + 12:
      return jofr_[(offset - JOFR1) / 4];
    default:
      return 0;  // JDR1-4: injected conversions are not made
  }
}

RegisterRead Adc::read(std::uint32_t offset) {
  const auto value = peek(offset);
  if (offset == DR) {
    sr_ &= ~EOC;  // reading DR clears EOC
    dma_pending_ = false;
    catch_up();
  }
  update_line();
  return value;
}

bool Adc::write(std::uint32_t offset, std::uint32_t value) {
  if (offset > DR || (offset & 3)) return false;
  catch_up();
  switch (offset) {
    case SR:  // rc_w0
      sr_ &= value | ~kSrFlags;
      break;
    case CR1:
      cr1_ = value & 0x00CF'FFFF;
      break;
    case CR2: {
      // ADON written 1 while already set starts a conversion; so does SWSTART
      // with the regular trigger set to it
      const bool starts = ((value & ADON) && (cr2_ & ADON)) ||
                          ((value & SWSTART) && (value & EXTTRIG) && (value & EXTSEL) == EXTSEL);
      const bool calibrates = (value & (CAL | RSTCAL)) && (cr2_ & ADON);
      cr2_ = value & 0x00FE'E90F & ~SWSTART;
      if (!(cr2_ & ADON)) end_ = kNeverChanges;
      if (calibrates) {
        cal_end_ =
            device_.cycles + ((value & CAL) ? kCalibrationClocks : kCalibrationResetClocks) * device_.tick_cycles();
      } else if (starts && end_ == kNeverChanges) {
        start(device_.cycles);
      }
      break;
    }
    case SMPR1:
      smpr1_ = value & 0x00FF'FFFF;
      break;
    case SMPR2:
      smpr2_ = value & 0x3FFF'FFFF;
      break;
    case HTR:
      htr_ = value & 0x0FFF;
      break;
    case LTR:
      ltr_ = value & 0x0FFF;
      break;
    case SQR1:
      sqr1_ = value & 0x00FF'FFFF;
      break;
    case SQR2:
      sqr2_ = value & 0x3FFF'FFFF;
      break;
    case SQR3:
      sqr3_ = value & 0x3FFF'FFFF;
      break;
    case JSQR:
      jsqr_ = value & 0x003F'FFFF;
      break;
    case DR:
      break;  // read-only
    case JOFR1:
    case JOFR1 + 4:
    case JOFR1 + 8:
    case JOFR1 + 12:
      jofr_[(offset - JOFR1) / 4] = value & 0x0FFF;
      break;
    default:
      break;  // JDR1-4 are read-only
  }
  update_line();
  return true;
}

std::uint64_t Adc::read_stable_until(std::uint32_t offset) const {
  if (offset != SR && offset != DR && offset != CR2) return kNeverChanges;
  return std::min(cal_end_, powered() ? end_ : kNeverChanges);
}

// The board steps out at a conversion's end only for what must see it then.
std::uint64_t Adc::next_event() const {
  return powered() && ((cr1_ & EOCIE) || (cr2_ & DMA)) ? end_ : kNeverChanges;
}

void Adc::raise_due(std::uint64_t) {
  catch_up();
  update_line();
}

void Adc::reset() {
  sr_ = cr1_ = cr2_ = smpr1_ = smpr2_ = 0;
  std::fill(std::begin(jofr_), std::end(jofr_), 0u);
  htr_ = 0x0FFF;
  ltr_ = sqr1_ = sqr2_ = sqr3_ = jsqr_ = dr_ = 0;
  dma_pending_ = false;
  index_ = 0;
  end_ = cal_end_ = kNeverChanges;
  device_.exceptions.set_line(device_.irq, false);
}

}  // namespace vistrel::board
