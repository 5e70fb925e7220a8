#include "dma.h"

#include <algorithm>
#include <stdexcept>

namespace vistrel::board {

namespace {
constexpr std::uint32_t GIF = 1u << 0, TCIF = 1u << 1, HTIF = 1u << 2, TEIF = 1u << 3;
constexpr std::uint32_t PSIZE_SHIFT = 8, MSIZE_SHIFT = 10;  // CCR[9:8], CCR[11:10]: 8, 16 or 32 bits

// ISR and IFCR, then each channel's five words.
constexpr std::size_t kRows = 2 + 5 * static_cast<std::size_t>(Dma::kChannels);
constexpr std::array<Register, kRows> registers() {
  std::array<Register, kRows> rows{};
  rows[0] = {Dma::ISR, "ISR"};    // ISR[4n-1:4n-4]: TEIFn, HTIFn, TCIFn, GIFn of channel n; read-only
  rows[1] = {Dma::IFCR, "IFCR"};  // the same bits: write 1 to clear, CGIFn all four of channel n
  for (std::uint32_t i = 0; i < Dma::kChannels; ++i) {
    const std::uint32_t base = Dma::CCR + Dma::kChannelStride * i;
    const std::size_t row = 2 + 5 * i;
    // CCR[14]: MEM2MEM, CCR[13:12]: PL, CCR[11:10]: MSIZE, CCR[9:8]: PSIZE, CCR[7]: MINC, CCR[6]: PINC,
    // CCR[5]: CIRC, CCR[4]: DIR, CCR[3]: TEIE, CCR[2]: HTIE, CCR[1]: TCIE, CCR[0]: EN
    rows[row] = {base + Dma::kCcr, "CCRx", 0, 0x7FFF};
    rows[row + 1] = {base + Dma::kCndtr, "CNDTRx", 0, 0xFFFF};     // CNDTR[15:0]: NDT, while the channel is off
    rows[row + 2] = {base + Dma::kCpar, "CPARx", 0, 0xFFFF'FFFF};  // CPAR[31:0]: PA, while the channel is off
    rows[row + 3] = {base + Dma::kCmar, "CMARx", 0, 0xFFFF'FFFF};  // CMAR[31:0]: MA, while the channel is off
    rows[row + 4] = {base + Dma::kReserved, "reserved"};
  }
  return rows;
}
constexpr auto kRegisters = registers();

unsigned item_bytes(std::uint32_t ccr, std::uint32_t shift) { return 1u << std::min((ccr >> shift) & 3u, 2u); }
}  // namespace

Dma::Dma(int first_irq, Exceptions& exceptions, DmaBus& bus)
    : first_irq_(first_irq), exceptions_(exceptions), bus_(bus), registers_(kRegisters) {}

// One item from source to destination: a wider destination takes it
// zero-extended, a narrower one its low bytes.
void Dma::transfer(int index) {
  Channel& ch = channels_[static_cast<std::size_t>(index)];
  const std::uint32_t control = ccr(index);
  const unsigned psize = item_bytes(control, PSIZE_SHIFT), msize = item_bytes(control, MSIZE_SHIFT);
  const bool from_memory = (control & DIR) != 0;
  const std::uint32_t source = from_memory ? ch.memory : ch.peripheral;
  const std::uint32_t target = from_memory ? ch.peripheral : ch.memory;
  const unsigned source_size = from_memory ? msize : psize, target_size = from_memory ? psize : msize;
  const std::uint32_t shift = 4 * static_cast<std::uint32_t>(index);
  std::uint32_t& isr = registers_[ISR];
  const auto value = bus_.dma_read(source, source_size);
  if (!value || !bus_.dma_write(target, target_size, *value)) {
    isr |= (TEIF | GIF) << shift;
    ccr(index) &= ~EN;
    return;
  }
  if (ccr(index) & PINC) ch.peripheral += psize;
  if (ccr(index) & MINC) ch.memory += msize;
  std::uint32_t& left = cndtr(index);
  --left;
  if (left == ch.count / 2) isr |= (HTIF | GIF) << shift;
  if (left == 0) {
    isr |= (TCIF | GIF) << shift;
    if (ccr(index) & CIRC) {
      left = ch.count;
      ch.peripheral = registers_[channel_register(index, kCpar)];
      ch.memory = registers_[channel_register(index, kCmar)];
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
  if (channel < 1 || channel > kChannels) throw std::out_of_range("DMA1 has channels 1 to 7");
  return (ccr(channel - 1) & EN) ? cndtr(channel - 1) : 0;
}

bool Dma::serve() {
  bool moved = false;
  for (int i = 0; i < kChannels; ++i) {
    const Request& request = requests_[static_cast<std::size_t>(i)];
    // memory to memory runs as fast as the bus allows: all at once here
    while ((ccr(i) & EN) && cndtr(i) > 0 && ((ccr(i) & MEM2MEM) || (request && request()))) {
      transfer(i);
      moved = true;
      if ((ccr(i) & CIRC) && (ccr(i) & MEM2MEM)) break;
    }
  }
  if (moved) update_lines();
  return moved;
}

void Dma::update_lines() {
  for (int i = 0; i < kChannels; ++i) {
    const std::uint32_t flags = (registers_[ISR] >> (4 * i)) & 0xF;
    const std::uint32_t enables = ccr(i) & (TCIE | HTIE | TEIE);
    exceptions_.set_line(first_irq_ + i, (flags & enables) != 0);
  }
}

RegisterRead Dma::read(std::uint32_t offset) { return registers_.read(offset); }

bool Dma::write(std::uint32_t offset, std::uint32_t value) {
  if (!registers_.holds(offset)) return false;
  if (offset == IFCR) {
    // IFCR: write 1 to clear; CGIFx clears all four of channel x
    std::uint32_t clear = value & 0x0FFF'FFFF;
    for (int i = 0; i < kChannels; ++i)
      if (clear & (GIF << (4 * i))) clear |= 0xFu << (4 * i);
    registers_[ISR] &= ~clear;
  } else if (offset != ISR) {
    const int index = static_cast<int>((offset - CCR) / kChannelStride);
    const std::uint32_t which = (offset - CCR) % kChannelStride;
    const bool enabled = (ccr(index) & EN) != 0;
    // CNDTR, CPAR and CMAR only take a write while the channel is disabled
    if (which == kCcr || !enabled) registers_.write(offset, value);
    if (which == kCcr && (ccr(index) & EN) && !enabled) {
      Channel& ch = channels_[static_cast<std::size_t>(index)];
      ch.peripheral = registers_[channel_register(index, kCpar)];
      ch.memory = registers_[channel_register(index, kCmar)];
      ch.count = cndtr(index);
    }
  }
  update_lines();
  return true;
}

void Dma::reset() {
  registers_.reset();
  channels_ = {};
  for (int i = 0; i < kChannels; ++i) exceptions_.set_line(first_irq_ + i, false);
}

}  // namespace vistrel::board
