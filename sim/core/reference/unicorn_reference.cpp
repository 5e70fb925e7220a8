#include "unicorn_reference.h"

#include <unicorn/unicorn.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace vistrel::core {

namespace {

constexpr int kGeneral[16] = {UC_ARM_REG_R0,  UC_ARM_REG_R1, UC_ARM_REG_R2,  UC_ARM_REG_R3,
                              UC_ARM_REG_R4,  UC_ARM_REG_R5, UC_ARM_REG_R6,  UC_ARM_REG_R7,
                              UC_ARM_REG_R8,  UC_ARM_REG_R9, UC_ARM_REG_R10, UC_ARM_REG_R11,
                              UC_ARM_REG_R12, UC_ARM_REG_SP, UC_ARM_REG_LR,  UC_ARM_REG_PC};

void check(uc_err err, const char* what) {
  if (err != UC_ERR_OK) throw std::runtime_error(std::string("reference engine: ") + what + ": " + uc_strerror(err));
}

}  // namespace

struct UnicornReference::Engine {
  uc_engine* uc = nullptr;
  uc_hook memory_hook = 0, exception_hook = 0;
  int exception = -1;
  std::vector<Access>* accesses = nullptr;
  std::vector<Access> replayed;
  std::size_t next_replayed = 0;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> replayed_ranges;  // [from, to)
  bool in_replayed(std::uint64_t address) const {
    for (const auto& [from, to] : replayed_ranges)
      if (address >= from && address < to) return true;
    return false;
  }

  static void on_memory(uc_engine* uc, uc_mem_type type, std::uint64_t address, int size, std::int64_t value,
                        void* self) {
    auto& engine = *static_cast<Engine*>(self);
    // a doubleword store or load is reported as one access of 8 bytes: the
    // core reports its two words, so it is taken a word at a time
    const std::uint64_t write_value = static_cast<std::uint64_t>(value);
    for (int offset = 0; offset < size; offset += 4) {
      const int piece = std::min(4, size - offset);
      Access access{type == UC_MEM_WRITE, static_cast<std::uint32_t>(address + offset), static_cast<std::uint8_t>(piece),
                    0};
      if (access.write) {
        const auto word = static_cast<std::uint32_t>(write_value >> (8 * offset));
        access.value = word & (piece == 4 ? 0xFFFF'FFFFu : (1u << (8 * piece)) - 1);
      } else {
        std::uint8_t bytes[4] = {};
        // a device's register answers what the core read, and reading it here would take its answer
        const std::size_t replayed = engine.next_replayed + static_cast<std::size_t>(offset / 4);
        if (engine.in_replayed(address + offset)) {
          if (replayed < engine.replayed.size()) access.value = engine.replayed[replayed].value;
        } else {
          uc_mem_read(uc, address + offset, bytes, static_cast<std::size_t>(piece));
          for (int i = 0; i < piece; ++i) access.value |= std::uint32_t{bytes[i]} << (8 * i);
        }
      }
      engine.accesses->push_back(access);
    }
  }
  static std::uint64_t replayed_read(uc_engine*, std::uint64_t, unsigned size, void* self) {
    auto& engine = *static_cast<Engine*>(self);
    if (engine.next_replayed >= engine.replayed.size()) return 0;
    const Access& read = engine.replayed[engine.next_replayed++];
    return read.size == size ? read.value : 0;  // another size: the accesses compared say so
  }
  static void replayed_write(uc_engine*, std::uint64_t, unsigned, std::uint64_t, void*) {}
  static void on_exception(uc_engine* uc, std::uint32_t number, void* self) {
    static_cast<Engine*>(self)->exception = static_cast<int>(number);
    uc_emu_stop(uc);
  }
};

UnicornReference::UnicornReference(const std::vector<Region>& regions) : engine_(std::make_unique<Engine>()) {
  Engine& e = *engine_;
  e.accesses = &accesses_;
  check(uc_open(UC_ARCH_ARM, static_cast<uc_mode>(UC_MODE_THUMB | UC_MODE_MCLASS), &e.uc), "open");
  check(uc_ctl_set_cpu_model(e.uc, UC_CPU_ARM_CORTEX_M3), "select Cortex-M3");
  for (const Region& region : regions) {
    const std::size_t size = (region.bytes.size() + 0xFFF) & ~std::size_t{0xFFF};
    check(uc_mem_map(e.uc, region.base, size, region.writable ? UC_PROT_ALL : UC_PROT_READ | UC_PROT_EXEC), "map");
    check(uc_mem_write(e.uc, region.base, region.bytes.data(), region.bytes.size()), "load");
  }
  check(uc_hook_add(e.uc, &e.memory_hook, UC_HOOK_MEM_READ | UC_HOOK_MEM_WRITE,
                    reinterpret_cast<void*>(Engine::on_memory), &e, 1, 0),
        "memory hook");
  check(uc_hook_add(e.uc, &e.exception_hook, UC_HOOK_INTR, reinterpret_cast<void*>(Engine::on_exception), &e, 1, 0),
        "exception hook");
}

UnicornReference::~UnicornReference() { uc_close(engine_->uc); }

void UnicornReference::map_shared(std::uint32_t base, std::uint32_t size, std::uint8_t* bytes, bool writable) {
  check(uc_mem_map_ptr(engine_->uc, base, size, writable ? UC_PROT_ALL : UC_PROT_READ | UC_PROT_EXEC, bytes),
        "map shared memory");
}

void UnicornReference::map_replayed(std::uint32_t base, std::uint32_t size) {
  Engine* e = engine_.get();
  e->replayed_ranges.emplace_back(base, std::uint64_t{base} + size);
  check(uc_mmio_map(e->uc, base, size, Engine::replayed_read, e, Engine::replayed_write, e), "map device");
}

void UnicornReference::replay(const std::vector<Access>& reads) {
  engine_->replayed = reads;
  engine_->next_replayed = 0;
}

void UnicornReference::code_changed(std::uint32_t from, std::uint64_t to) { uc_ctl_remove_cache(engine_->uc, from, to); }

void UnicornReference::set_registers(const Registers& regs) {
  uc_engine* uc = engine_->uc;
  // the mode first: which stack pointer SP is depends on it, and on CONTROL
  std::uint32_t ipsr = regs.ipsr;
  uc_reg_write(uc, UC_ARM_REG_IPSR, &ipsr);
  std::uint32_t control = regs.control, msp = regs.msp(), psp = regs.psp();
  uc_reg_write(uc, UC_ARM_REG_CONTROL, &control);
  uc_reg_write(uc, UC_ARM_REG_MSP, &msp);
  uc_reg_write(uc, UC_ARM_REG_PSP, &psp);
  for (int i = 0; i < 16; ++i) {
    std::uint32_t value = i == 15 ? regs.r[i] | 1 : regs.r[i];
    uc_reg_write(uc, kGeneral[i], &value);
  }
  std::uint32_t xpsr = regs.xpsr(), primask = regs.primask, basepri = regs.basepri, faultmask = regs.faultmask;
  uc_reg_write(uc, UC_ARM_REG_XPSR, &xpsr);
  uc_reg_write(uc, UC_ARM_REG_PRIMASK, &primask);
  uc_reg_write(uc, UC_ARM_REG_BASEPRI, &basepri);
  uc_reg_write(uc, UC_ARM_REG_FAULTMASK, &faultmask);
}

Registers UnicornReference::registers() const {
  uc_engine* uc = engine_->uc;
  Registers regs;
  std::uint32_t v = 0;
  uc_reg_read(uc, UC_ARM_REG_CONTROL, &v);
  regs.control = static_cast<std::uint8_t>(v & 3);
  for (int i = 0; i < 16; ++i) uc_reg_read(uc, kGeneral[i], &regs.r[i]);
  uc_reg_read(uc, (regs.control & 2) ? UC_ARM_REG_MSP : UC_ARM_REG_PSP, &regs.other_sp);
  uc_reg_read(uc, UC_ARM_REG_XPSR, &v);
  regs.set_xpsr(v);
  uc_reg_read(uc, UC_ARM_REG_PRIMASK, &v);
  regs.primask = v & 1;
  uc_reg_read(uc, UC_ARM_REG_BASEPRI, &v);
  regs.basepri = static_cast<std::uint8_t>(v);
  uc_reg_read(uc, UC_ARM_REG_FAULTMASK, &v);
  regs.faultmask = v & 1;
  return regs;
}

ReferenceStep UnicornReference::step() {
  Engine& e = *engine_;
  e.exception = -1;
  std::uint32_t pc = 0;
  uc_reg_read(e.uc, UC_ARM_REG_PC, &pc);
  const uc_err err = uc_emu_start(e.uc, pc | 1u, 0xFFFF'FFFF, 0, 1);
  ReferenceStep result;
  result.exception = e.exception;
  result.error = err;
  result.completed = err == UC_ERR_OK && e.exception < 0;
  return result;
}

}  // namespace vistrel::core
