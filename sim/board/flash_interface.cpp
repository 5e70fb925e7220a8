#include "flash_interface.h"

#include <algorithm>
#include <cstdio>

#include "memory_map.h"

namespace vistrel::board {

namespace {

constexpr std::uint16_t kErasedHalfword = memory::kErased << 8 | memory::kErased;

std::string hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

}  // namespace

RegisterRead FlashInterface::read(std::uint32_t offset) {
  finish(wiring_.cycles);
  switch (offset) {
    case ACR:
      return acr_;
    case KEYR:
    case OPTKEYR:
      return 0;  // write-only
    case SR:
      return sr_ | (busy_ ? BSY : 0);
    case CR:
      return cr_;
    case AR:
      return ar_;
    case OBR:
      return kObr;
    case WRPR:
      return kWrpr;
    default:
      return std::nullopt;
  }
}

// SR.BSY and EOP, and CR.STRT, change when the operation under way ends.
std::uint64_t FlashInterface::read_stable_until(std::uint32_t offset) const {
  return (offset == SR || offset == CR) && busy_ ? busy_until_ : kNeverChanges;
}

bool FlashInterface::write(std::uint32_t offset, std::uint32_t value) {
  finish(wiring_.cycles);
  switch (offset) {
    case ACR:
      acr_ = value & (kLatency | kHlfcya | kPrftbe);
      if (acr_ & kPrftbe) acr_ |= kPrftbs;
      return true;
    case KEYR:
      write_key(value);
      return true;
    case OPTKEYR:
      wiring_.refuse(offset, "the option bytes cannot be programmed here: OPTKEYR is not modelled");
      return true;
    case SR:
      sr_ &= ~(value & (PGERR | WRPRTERR | EOP));
      update_line();
      return true;
    case CR:
      write_cr(value);
      return true;
    case AR:
      if (busy_)
        wiring_.ignored_write(offset, value, "FLASH_AR takes no write while SR.BSY is set");
      else
        ar_ = value;
      return true;
    case OBR:
    case WRPR:
      wiring_.ignored_write(offset, value, "FLASH_OBR and FLASH_WRPR are read-only");
      return true;
    default:
      return false;
  }
}

// KEY1 then KEY2 unlock CR. Any other write, or a key while CR is unlocked,
// is a bus error and locks KEYR and CR until the next reset.
void FlashInterface::write_key(std::uint32_t value) {
  const bool expected = !keys_refused_ && (cr_ & LOCK) && value == (key1_written_ ? kKey2 : kKey1);
  if (!expected) {
    keys_refused_ = true;
    key1_written_ = false;
    wiring_.bus_error(KEYR);
    return;
  }
  if (!key1_written_) {
    key1_written_ = true;
    return;
  }
  key1_written_ = false;
  cr_ &= ~LOCK;
}

// STRT is set by software only, and cleared when BSY clears; setting it
// starts the erase PER or MER selects.
void FlashInterface::write_cr(std::uint32_t value) {
  if (cr_ & LOCK) {
    wiring_.ignored_write(CR, value,
                          keys_refused_ ? "FLASH_CR is locked until reset: a wrong key was written to FLASH_KEYR"
                                        : "FLASH_CR is locked: write KEY1 then KEY2 to FLASH_KEYR first");
    return;
  }
  const bool starts = (value & STRT) && !(cr_ & STRT);
  cr_ = (value & kCrWritable & ~STRT) | (cr_ & STRT);
  if (cr_ & LOCK) key1_written_ = false;
  if (starts) {
    if (busy_) {
      wiring_.ignored_write(CR, value, "CR.STRT is set while SR.BSY is: an operation is under way");
    } else if (cr_ & (OPTER | OPTPG)) {
      wiring_.refuse(CR, "the option bytes cannot be erased here: CR.OPTER is not modelled");
    } else if (cr_ & MER) {
      erase(0, static_cast<std::uint32_t>(wiring_.memory.size()), kMassEraseTime);
    } else if (cr_ & PER) {
      const std::uint32_t offset = ar_ - memory::kFlashBase;
      if (offset >= wiring_.memory.size())
        wiring_.refuse(CR, "page erase at FLASH_AR " + hex(ar_) + ", outside the 64 KiB of main flash");
      else
        erase(offset & ~(kPageSize - 1), kPageSize, kPageEraseTime);
    } else {
      wiring_.ignored_write(CR, value, "CR.STRT with neither PER nor MER starts nothing");
    }
  }
  update_line();
}

bool FlashInterface::program(std::uint32_t offset, unsigned size, std::uint32_t value) {
  finish(wiring_.cycles);
  if (!(cr_ & PG) || (cr_ & LOCK) || size != 2 || (offset & 1u) != 0 || offset + 2 > wiring_.memory.size())
    return false;
  std::uint8_t* const cell = &wiring_.memory[offset];
  const auto before = static_cast<std::uint16_t>(cell[0] | cell[1] << 8);
  const auto halfword = static_cast<std::uint16_t>(value);
  // only an erased halfword takes a value; 0x0000 goes over anything
  if (before != kErasedHalfword && halfword != 0) {
    sr_ |= PGERR;
    update_line();
    return true;
  }
  cell[0] = static_cast<std::uint8_t>(halfword);
  cell[1] = static_cast<std::uint8_t>(halfword >> 8);
  wiring_.changed(offset, 2);
  start(kProgramTime);
  return true;
}

void FlashInterface::erase(std::uint32_t offset, std::uint32_t size, Picoseconds duration) {
  cr_ |= STRT;
  std::fill_n(wiring_.memory.begin() + offset, size, memory::kErased);
  wiring_.changed(offset, size);
  start(duration);
}

void FlashInterface::start(Picoseconds duration) {
  busy_ = true;
  busy_until_ = wiring_.clock.cycles_at(wiring_.clock.time_at(wiring_.cycles) + duration);
}

void FlashInterface::finish(std::uint64_t now) {
  if (!busy_ || now < busy_until_) return;
  busy_ = false;
  cr_ &= ~STRT;
  sr_ |= EOP;
  update_line();
}

void FlashInterface::update_line() {
  wiring_.interrupt_line(((sr_ & EOP) && (cr_ & EOPIE)) || ((sr_ & (PGERR | WRPRTERR)) && (cr_ & ERRIE)));
}

void FlashInterface::reset() {
  acr_ = kResetAcr;
  cr_ = LOCK;
  sr_ = ar_ = 0;
  key1_written_ = keys_refused_ = busy_ = false;
  busy_until_ = 0;
}

}  // namespace vistrel::board
