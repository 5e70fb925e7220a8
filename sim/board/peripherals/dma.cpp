#include "dma.h"

#include <algorithm>

namespace vistrel::board {

namespace {
constexpr std::uint32_t GIF = 1u << 0, TCIF = 1u << 1, HTIF = 1u << 2, TEIF = 1u << 3;
constexpr std::uint32_t kCcrWritable = 0x7FFF;
constexpr std::uint32_t PSIZE_SHIFT = 8, MSIZE_SHIFT = 10;  // CCR[9:8], CCR[11:10]: 8, 16 or 32 bits
constexpr std::uint32_t kCcr = 0, kCndtr = 4, kCpar = 8, kCmar = 12;  // within a channel

unsigned item_bytes(std::uint32_t ccr, std::uint32_t shift) { return 1u << std::min((ccr >> shift) & 3u, 2u); }
}  // namespace

Dma::Dma(int first_irq, Exceptions& exceptions, DmaBus& bus)
    : first_irq_(first_irq), exceptions_(exceptions), bus_(bus) {}

// One item from source to destination: a wider destination takes it
// zero-extended, a narrower one its low bytes.
void Dma::transfer(int index) {
  Channel& ch = channels_[static_cast<std::size_t>(index)];
  const unsigned psize = item_bytes(ch.ccr, PSIZE_SHIFT), msize = item_bytes(ch.ccr, MSIZE_SHIFT);
  const bool from_memory = (ch.ccr & DIR) != 0;
  const std::uint32_t source = from_memory ? ch.memory : ch.peripheral;
  const std::uint32_t target = from_memory ? ch.peripheral : ch.memory;
  const unsigned source_size = from_memory ? msize : psize, target_size = from_memory ? psize : msize;
  const std::uint32_t shift = 4 * static_cast<std::uint32_t>(index);
  const auto value = bus_.dma_read(source, source_size);
  if (!value || !bus_.dma_write(target, target_size, *value)) {
    isr_ |= (TEIF | GIF) << shift;
    ch.ccr &= ~EN;
    return;
  }
  if (ch.ccr & PINC) ch.peripheral += psize;
  if (ch.ccr & MINC) ch.memory += msize;
  --ch.cndtr;
  if (ch.cndtr == ch.count / 2) isr_ |= (HTIF | GIF) << shift;
  if (ch.cndtr == 0) {
    isr_ |= (TCIF | GIF) << shift;
    if (ch.ccr & CIRC) {
      ch.cndtr = ch.count;
      ch.peripheral = ch.cpar;
      ch.memory = ch.cmar;
    }
  }
}

void Dma::connect(int channel, Request request) {
  Request& line = requests_.at(static_cast<std::size_t>(channel - 1));
  if (!line) {
    line = std::move(request);
    return;
  }
  line = [first = std::move(line), second = std::move(request)] { return first() || second(); };
}

std::uint32_t Dma::items_left(int channel) const {
  const Channel& ch = channels_.at(static_cast<std::size_t>(channel - 1));
  return (ch.ccr & EN) ? ch.cndtr : 0;
}

bool Dma::serve() {
  bool moved = false;
  for (int i = 0; i < kChannels; ++i) {
    Channel& ch = channels_[static_cast<std::size_t>(i)];
    const Request& request = requests_[static_cast<std::size_t>(i)];
    // memory to memory runs as fast as the bus allows: all at once here
    while ((ch.ccr & EN) && ch.cndtr > 0 && ((ch.ccr & MEM2MEM) || (request && request()))) {
      transfer(i);
      moved = true;
      if ((ch.ccr & CIRC) && (ch.ccr & MEM2MEM)) break;
    }
  }
  if (moved) update_lines();
  return moved;
}

void Dma::update_lines() {
  for (int i = 0; i < kChannels; ++i) {
    const std::uint32_t flags = (isr_ >> (4 * i)) & 0xF;
    const std::uint32_t enables = channels_[static_cast<std::size_t>(i)].ccr & (TCIE | HTIE | TEIE);
    exceptions_.set_line(first_irq_ + i, (flags & enables) != 0);
  }
}

RegisterRead Dma::read(std::uint32_t offset) {
  if (offset >= CCR + kChannels * kChannelStride || (offset & 3)) return std::nullopt;
  if (offset == ISR) return isr_;
  if (offset == IFCR) return 0;
  const Channel& ch = channels_[(offset - CCR) / kChannelStride];
  switch ((offset - CCR) % kChannelStride) {
    case kCcr:
      return ch.ccr;
    case kCndtr:
      return ch.cndtr;
    case kCpar:
      return ch.cpar;
    case kCmar:
      return ch.cmar;
    default:
      return 0;  // reserved
  }
}

bool Dma::write(std::uint32_t offset, std::uint32_t value) {
  if (offset >= CCR + kChannels * kChannelStride || (offset & 3)) return false;
  if (offset == IFCR) {
    // IFCR: write 1 to clear; CGIFx clears all four of channel x
    std::uint32_t clear = value & 0x0FFF'FFFF;
    for (int i = 0; i < kChannels; ++i)
      if (clear & (GIF << (4 * i))) clear |= 0xFu << (4 * i);
    isr_ &= ~clear;
  } else if (offset != ISR) {
    Channel& ch = channels_[(offset - CCR) / kChannelStride];
    const bool enabled = (ch.ccr & EN) != 0;
    // CNDTR, CPAR and CMAR only take a write while the channel is disabled
    switch ((offset - CCR) % kChannelStride) {
      case kCcr:
        ch.ccr = value & kCcrWritable;
        if ((ch.ccr & EN) && !enabled) {
          ch.peripheral = ch.cpar;
          ch.memory = ch.cmar;
          ch.count = ch.cndtr;
        }
        break;
      case kCndtr:
        if (!enabled) ch.cndtr = value & 0xFFFF;
        break;
      case kCpar:
        if (!enabled) ch.cpar = value;
        break;
      case kCmar:
        if (!enabled) ch.cmar = value;
        break;
      default:
        break;
    }
  }
  update_lines();
  return true;
}

void Dma::reset() {
  channels_ = {};
  isr_ = 0;
  for (int i = 0; i < kChannels; ++i) exceptions_.set_line(first_irq_ + i, false);
}

}  // namespace vistrel::board
