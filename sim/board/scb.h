// System control block of the core: the vector table offset register.
#pragma once

#include "peripheral.h"

namespace vistrel::board {

class Scb : public Peripheral {
 public:
  static constexpr std::uint32_t VTOR = 0x08;

  std::string name() const override { return "SCB"; }
  std::optional<std::uint32_t> read(std::uint32_t offset) override;
  bool write(std::uint32_t offset, std::uint32_t value) override;

  std::uint32_t vtor() const { return vtor_; }

 private:
  static constexpr std::uint32_t kTbloff = 0x3FFF'FF80;  // VTOR[29:7]: TBLOFF

  std::uint32_t vtor_ = 0;
};

}  // namespace vistrel::board
