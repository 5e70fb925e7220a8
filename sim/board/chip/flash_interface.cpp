#include "flash_interface.h"

#include <algorithm>
#include <cstdio>

#include "board/memory_map.h"

namespace vistrel::board {

namespace {

constexpr Register kRegisters[] = {
    // ACR[5]: PRFTBS, read-only, follows PRFTBE; ACR[4]: PRFTBE, ACR[3]: HLFCYA, ACR[2:0]: LATENCY
    {FlashInterface::ACR, "ACR", 0x30, 0x1F},
    {FlashInterface::KEYR, "KEYR"},        // KEYR[31:0]: FKEYR, write-only, reads 0
    {FlashInterface::OPTKEYR, "OPTKEYR"},  // OPTKEYR[31:0]: OPTKEYR, write-only, reads 0
    // SR[5]: EOP, SR[4]: WRPRTERR, SR[2]: PGERR, rc_w1; SR[0]: BSY
    {FlashInterface::SR, "SR"},
    // CR[12]: EOPIE, CR[10]: ERRIE, CR[9]: OPTWRE, CR[7]: LOCK, CR[6]: STRT, CR[5]: OPTER, CR[4]: OPTPG,
    // CR[2]: MER, CR[1]: PER, CR[0]: PG; LOCK is set by software only, STRT cleared by the end of BSY
    {FlashInterface::CR, "CR", FlashInterface::LOCK,
     FlashInterface::PG | FlashInterface::PER | FlashInterface::MER | FlashInterface::OPTPG | FlashInterface::OPTER |
         FlashInterface::STRT | FlashInterface::LOCK | FlashInterface::ERRIE | FlashInterface::EOPIE},
    {FlashInterface::AR, "AR", 0, 0xFFFF'FFFF},             // AR[31:0]: FAR, written while BSY is clear
    {FlashInterface::OBR, "OBR", FlashInterface::kObr},     // read-only
    {FlashInterface::WRPR, "WRPR", FlashInterface::kWrpr},  // WRPR[31:0]: WRP, read-only
};
constexpr std::uint16_t kErasedHalfword = memory::kErased << 8 | memory::kErased;

std::string hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

}  // namespace

FlashInterface::FlashInterface(FlashWiring wiring) : wiring_(std::move(wiring)), registers_(kRegisters) {}

RegisterRead FlashInterface::read(std::uint32_t offset) {
  finish(wiring_.cycles);
  if (offset == SR) return registers_[SR] | (events_.pending(Event::OperationEnds) ? BSY : 0);
  return registers_.read(offset);
}

// SR.BSY and EOP, and CR.STRT, change when the operation under way ends.
std::uint64_t FlashInterface::read_stable_until(std::uint32_t offset) const {
  return offset == SR || offset == CR ? events_.next() : kNeverChanges;
}

bool FlashInterface::write(std::uint32_t offset, std::uint32_t value) {
  finish(wiring_.cycles);
  switch (offset) {
    case ACR: {
      registers_.write(ACR, value);
      std::uint32_t& acr = registers_[ACR];
      acr = (acr & ~kPrftbs) | ((acr & kPrftbe) ? kPrftbs : 0);
      return true;
    }
    case KEYR:
      write_key(value);
      return true;
    case OPTKEYR:
      wiring_.refuse(offset, "the option bytes cannot be programmed here: OPTKEYR is not modelled");
      return true;
    case SR:
      registers_[SR] &= ~(value & (PGERR | WRPRTERR | EOP));
      update_line();
      return true;
    case CR:
      write_cr(value);
      return true;
    case AR:
      if (events_.pending(Event::OperationEnds))
        wiring_.ignored_write(offset, value, "FLASH_AR takes no write while SR.BSY is set");
      else
        registers_.write(AR, value);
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
  const bool expected = !keys_refused_ && (registers_[CR] & LOCK) && value == (key1_written_ ? kKey2 : kKey1);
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
  registers_[CR] &= ~LOCK;
}

// STRT is set by software only, and cleared when BSY clears; setting it
// starts the erase PER or MER selects.
void FlashInterface::write_cr(std::uint32_t value) {
  std::uint32_t& cr = registers_[CR];
  if (cr & LOCK) {
    wiring_.ignored_write(CR, value,
                          keys_refused_ ? "FLASH_CR is locked until reset: a wrong key was written to FLASH_KEYR"
                                        : "FLASH_CR is locked: write KEY1 then KEY2 to FLASH_KEYR first");
    return;
  }
  const bool starts = (value & STRT) && !(cr & STRT);
  registers_.write(CR, (value & ~STRT) | (cr & STRT));
  if (cr & LOCK) key1_written_ = false;
  if (starts) {
    if (events_.pending(Event::OperationEnds)) {
      wiring_.ignored_write(CR, value, "CR.STRT is set while SR.BSY is: an operation is under way");
    } else if (cr & (OPTER | OPTPG)) {
      wiring_.refuse(CR, "the option bytes cannot be erased here: CR.OPTER is not modelled");
    } else if (cr & MER) {
      erase(0, static_cast<std::uint32_t>(wiring_.memory.size()), kMassEraseTime);
    } else if (cr & PER) {
      const std::uint32_t offset = registers_[AR] - memory::kFlashBase;
      if (offset >= wiring_.memory.size())
        wiring_.refuse(CR, "page erase at FLASH_AR " + hex(registers_[AR]) + ", outside the 64 KiB of main flash");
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
  if (!(registers_[CR] & PG) || (registers_[CR] & LOCK) || size != 2 || (offset & 1u) != 0 ||
      offset + 2 > wiring_.memory.size())
    return false;
  std::uint8_t* const cell = &wiring_.memory[offset];
  const auto before = static_cast<std::uint16_t>(cell[0] | cell[1] << 8);
  const auto halfword = static_cast<std::uint16_t>(value);
  // only an erased halfword takes a value; 0x0000 goes over anything
  if (before != kErasedHalfword && halfword != 0) {
    registers_[SR] |= PGERR;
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
  registers_[CR] |= STRT;
  std::fill_n(wiring_.memory.begin() + offset, size, memory::kErased);
  wiring_.changed(offset, size);
  start(duration);
}

void FlashInterface::start(Picoseconds duration) {
  events_.set(Event::OperationEnds, wiring_.clock.cycles_at(wiring_.clock.time_at(wiring_.cycles) + duration));
}

void FlashInterface::finish(std::uint64_t now) {
  if (!events_.take(Event::OperationEnds, now)) return;
  registers_[CR] &= ~STRT;
  registers_[SR] |= EOP;
  update_line();
}

void FlashInterface::update_line() {
  const std::uint32_t sr = registers_[SR], cr = registers_[CR];
  wiring_.interrupt_line(((sr & EOP) && (cr & EOPIE)) || ((sr & (PGERR | WRPRTERR)) && (cr & ERRIE)));
}

void FlashInterface::reset() {
  registers_.reset();
  events_.cancel_all();
  key1_written_ = keys_refused_ = false;
}

}  // namespace vistrel::board
