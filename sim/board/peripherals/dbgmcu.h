// The MCU debug component: IDCODE names the device (DEV_ID 0x410, the
// medium-density line, revision X) and CR holds the debug configuration,
// which the board keeps but does not act on.
#pragma once

#include "board/peripheral.h"

namespace vistrel::board {

class Dbgmcu : public Peripheral {
 public:
  static constexpr std::uint32_t IDCODE = 0x00;
  static constexpr std::uint32_t CR = 0x04;

  static constexpr std::uint32_t kIdcode = 0x2003'6410;  // REV_ID[31:16] 0x2003, DEV_ID[11:0] 0x410

  std::string name() const override { return "DBGMCU"; }
  std::optional<std::uint32_t> read(std::uint32_t offset) override;
  bool write(std::uint32_t offset, std::uint32_t value) override;
  // CR is reset by power-on only: the debugger's settings survive a system reset.
  void reset() override {}

 private:
  static constexpr std::uint32_t kCrWritable = 0x003F'FFE7;  // DBG_SLEEP..DBG_TIM4_STOP and beyond, TRACE_*

  std::uint32_t cr_ = 0;
};

// The device's electronic signature in system memory: the flash size in
// KiB and the 96-bit unique ID, read-only.
class DeviceSignature : public Peripheral {
 public:
  static constexpr std::uint32_t kBase = 0x1FFF'F7E0;
  static constexpr std::uint32_t F_SIZE = 0x00;
  static constexpr std::uint32_t U_ID = 0x08;  // three words from 0x1FFFF7E8

  static constexpr std::uint32_t kFlashKib = 64;
  // The board's own unique ID: what one Blue Pill's might be.
  static constexpr std::uint32_t kUniqueId[3] = {0x0668'FF34, 0x3437'4E43, 0x4316'2145};

  std::string name() const override { return "DEVICE_ID"; }
  std::optional<std::uint32_t> read(std::uint32_t offset) override;
  bool write(std::uint32_t, std::uint32_t) override { return false; }
  void reset() override {}
};

}  // namespace vistrel::board
