// DMA1, channels 1 to 7: each moves items of 8, 16 or 32 bits between a
// peripheral register and memory (or memory to memory) as its request line
// asks, counting CNDTR down, raising half and full transfer flags and their
// interrupts, and starting over in circular mode. A transfer to or from an
// address nothing answers sets the channel's transfer error flag and
// disables it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "board/peripheral.h"
#include "board/register_table.h"
#include "board/system/exceptions.h"

namespace vistrel::board {

// The bus as the controller sees it: RAM, flash and peripheral registers.
class DmaBus {
 public:
  virtual ~DmaBus() = default;
  virtual RegisterRead dma_read(std::uint32_t address, unsigned size) = 0;
  virtual bool dma_write(std::uint32_t address, unsigned size, std::uint32_t value) = 0;
};

class Dma : public Peripheral {
 public:
  static constexpr int kChannels = 7;
  static constexpr std::uint32_t ISR = 0x00;   // ISR[4n-4 + 0..3]: GIF, TCIF, HTIF, TEIF of channel n
  static constexpr std::uint32_t IFCR = 0x04;  // the same bits: write 1 to clear
  static constexpr std::uint32_t CCR = 0x08;   // channel n at 0x08 + 20 (n - 1): CCR, CNDTR, CPAR, CMAR
  static constexpr std::uint32_t kChannelStride = 20;
  // Within a channel's 20 bytes: CCR, CNDTR, CPAR, CMAR and a reserved word that reads 0.
  static constexpr std::uint32_t kCcr = 0, kCndtr = 4, kCpar = 8, kCmar = 12, kReserved = 16;

  static constexpr std::uint32_t EN = 1u << 0;        // CCR[0]
  static constexpr std::uint32_t TCIE = 1u << 1;      // CCR[1]
  static constexpr std::uint32_t HTIE = 1u << 2;      // CCR[2]
  static constexpr std::uint32_t TEIE = 1u << 3;      // CCR[3]
  static constexpr std::uint32_t DIR = 1u << 4;       // CCR[4]: read from memory
  static constexpr std::uint32_t CIRC = 1u << 5;      // CCR[5]
  static constexpr std::uint32_t PINC = 1u << 6;      // CCR[6]
  static constexpr std::uint32_t MINC = 1u << 7;      // CCR[7]
  static constexpr std::uint32_t MEM2MEM = 1u << 14;  // CCR[14]

  using Request = std::function<bool()>;

  // Channel n interrupts on IRQ first_irq + n - 1.
  Dma(int first_irq, Exceptions& exceptions, DmaBus& bus);

  std::string name() const override { return "DMA1"; }
  RegisterRead read(std::uint32_t offset) override;
  bool write(std::uint32_t offset, std::uint32_t value) override;
  void reset() override;

  // Wires a peripheral's request line to channel n (1 to 7); the lines of
  // several peripherals on one channel are ORed, as the chip's are.
  void connect(int channel, Request request);
  // The items channel n has left to move while it is enabled; 0 when it is off.
  std::uint32_t items_left(int channel) const;
  // Makes the transfers the request lines ask for; true when it made any.
  bool serve();

 private:
  // What a channel keeps beside its registers.
  struct Channel {
    std::uint32_t count = 0;                   // CNDTR as last written, for circular mode and the half mark
    std::uint32_t peripheral = 0, memory = 0;  // the next addresses
  };
  static constexpr std::uint32_t channel_register(int index, std::uint32_t which) {
    return CCR + kChannelStride * static_cast<std::uint32_t>(index) + which;
  }
  std::uint32_t& ccr(int index) { return registers_[channel_register(index, kCcr)]; }
  std::uint32_t ccr(int index) const { return registers_[channel_register(index, kCcr)]; }
  std::uint32_t& cndtr(int index) { return registers_[channel_register(index, kCndtr)]; }
  std::uint32_t cndtr(int index) const { return registers_[channel_register(index, kCndtr)]; }
  void transfer(int index);
  void update_lines();

  const int first_irq_;
  Exceptions& exceptions_;
  DmaBus& bus_;
  std::array<Request, kChannels> requests_;
  RegisterFile<CCR / 4 + kChannels * kChannelStride / 4> registers_;
  std::array<Channel, kChannels> channels_{};
};

}  // namespace vistrel::board
