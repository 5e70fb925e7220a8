#include "unicorn_engine.h"

#include <unicorn/unicorn.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace vistrel::board {

namespace {

constexpr int kRegIds[kRegCount] = {
    UC_ARM_REG_R0,  UC_ARM_REG_R1,      UC_ARM_REG_R2,      UC_ARM_REG_R3,        UC_ARM_REG_R4,      UC_ARM_REG_R5,
    UC_ARM_REG_R6,  UC_ARM_REG_R7,      UC_ARM_REG_R8,      UC_ARM_REG_R9,        UC_ARM_REG_R10,     UC_ARM_REG_R11,
    UC_ARM_REG_R12, UC_ARM_REG_SP,      UC_ARM_REG_LR,      UC_ARM_REG_PC,        UC_ARM_REG_XPSR,    UC_ARM_REG_MSP,
    UC_ARM_REG_PSP, UC_ARM_REG_PRIMASK, UC_ARM_REG_BASEPRI, UC_ARM_REG_FAULTMASK, UC_ARM_REG_CONTROL, UC_ARM_REG_IPSR};

// Never an instruction address: runs stop from the instruction hook instead.
constexpr std::uint64_t kNoStopAddress = 0xFFFF'FFFF;

// What an instruction stopped by the alignment trap may have changed.
constexpr Reg kUndone[] = {Reg::R0, Reg::R1, Reg::R2,  Reg::R3,  Reg::R4,  Reg::R5, Reg::R6, Reg::R7,
                           Reg::R8, Reg::R9, Reg::R10, Reg::R11, Reg::R12, Reg::Sp, Reg::Lr, Reg::Xpsr};

void check(uc_err err, const char* what) {
  if (err != UC_ERR_OK) throw std::runtime_error(std::string("emulator: ") + what + ": " + uc_strerror(err));
}

class UnicornEngine final : public Engine {
 public:
  explicit UnicornEngine(EngineClient& client) : client_(client) {
    check(uc_open(UC_ARCH_ARM, static_cast<uc_mode>(UC_MODE_THUMB | UC_MODE_MCLASS), &uc_), "open");
    check(uc_ctl_set_cpu_model(uc_, UC_CPU_ARM_CORTEX_M3), "select Cortex-M3");
    uc_hook hook;
    check(uc_hook_add(uc_, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(on_code), this, 1, 0), "code hook");
    check(uc_hook_add(uc_, &hook, UC_HOOK_MEM_INVALID, reinterpret_cast<void*>(on_bad_access), this, 1, 0),
          "memory hook");
    check(uc_hook_add(uc_, &hook, UC_HOOK_INTR, reinterpret_cast<void*>(on_exception), this, 1, 0), "exception hook");
  }
  ~UnicornEngine() override { uc_close(uc_); }
  UnicornEngine(const UnicornEngine&) = delete;
  UnicornEngine& operator=(const UnicornEngine&) = delete;

  void map_memory(std::uint32_t base, std::uint32_t size, std::uint8_t* bytes, bool writable) override {
    check(uc_mem_map_ptr(uc_, base, size, writable ? UC_PROT_ALL : UC_PROT_READ | UC_PROT_EXEC, bytes), "map memory");
    if (writable) ram_ = {base, size, bytes};
  }

  void map_device(std::uint32_t base, std::uint32_t size, Device& device) override {
    check(uc_mmio_map(uc_, base, size, device_read, &device, device_write, &device), "map device");
  }

  void set_instruction_hook(InstructionHook hook) override { hook_ = hook; }

  std::uint32_t reg(Reg r) const override {
    std::uint32_t value = 0;
    uc_reg_read(uc_, kRegIds[static_cast<int>(r)], &value);
    return value;
  }

  void set_reg(Reg r, std::uint32_t value) override { uc_reg_write(uc_, kRegIds[static_cast<int>(r)], &value); }

  void read_regs(const Reg* ids, std::uint32_t* values, std::size_t count) const override {
    std::array<int, kRegCount> uc_ids{};
    std::array<void*, kRegCount> pointers{};
    for (std::size_t i = 0; i < count; ++i) {
      uc_ids[i] = kRegIds[static_cast<int>(ids[i])];
      pointers[i] = &values[i];
    }
    uc_reg_read_batch(uc_, uc_ids.data(), pointers.data(), static_cast<int>(count));
  }

  bool read_memory(std::uint32_t address, void* bytes, std::size_t size) const override {
    return uc_mem_read(uc_, address, bytes, size) == UC_ERR_OK;
  }

  bool write_memory(std::uint32_t address, const void* bytes, std::size_t size) override {
    return uc_mem_write(uc_, address, bytes, size) == UC_ERR_OK;
  }

  void code_changed(std::uint32_t from, std::uint64_t to) override { uc_ctl_remove_cache(uc_, from, to); }

  // A memory hook looks at every data access while the trap is set, and at
  // none otherwise; code translated before has no call to the hook, or calls
  // one that is gone.
  void set_alignment_trap(bool on) override {
    if (on == (alignment_hook_ != 0)) return;
    if (on) {
      uc_hook hook = 0;
      check(uc_hook_add(uc_, &hook, UC_HOOK_MEM_READ | UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(on_data_access), this,
                        1, 0),
            "alignment hook");
      alignment_hook_ = hook;
    } else {
      uc_hook_del(uc_, alignment_hook_);
      alignment_hook_ = 0;
    }
    uc_ctl_remove_cache(uc_, 0, 0xFFFF'FFFFull);
  }

  int watch(std::uint32_t first, std::uint32_t last, bool reads, bool writes) override {
    const int types = (reads ? UC_HOOK_MEM_READ : 0) | (writes ? UC_HOOK_MEM_WRITE : 0);
    uc_hook hook = 0;
    if (uc_hook_add(uc_, &hook, types, reinterpret_cast<void*>(on_watched), this, first, last) != UC_ERR_OK) return -1;
    watches_.push_back(hook);
    // reads of memory call the hook only from code translated after it
    uc_ctl_remove_cache(uc_, 0, 0xFFFF'FFFFull);
    return static_cast<int>(watches_.size() - 1);
  }

  void unwatch(int id) override {
    uc_hook& hook = watches_.at(static_cast<std::size_t>(id));
    if (hook != 0) uc_hook_del(uc_, hook);
    hook = 0;
  }

  RunEnd run() override {
    misaligned_ = false;
    const uc_err err = uc_emu_start(uc_, reg(Reg::Pc) | 1u, kNoStopAddress, 0, 0);
    if (misaligned_) undo_misaligned();
    if (err == UC_ERR_OK) return {};
    if (err == UC_ERR_INSN_INVALID) return {RunEnd::Kind::Undefined, ""};
    return {RunEnd::Kind::Error, uc_strerror(err)};
  }

  void stop() override { uc_emu_stop(uc_); }

  // it runs an IT block as one
  bool stops_inside_it_blocks() const override { return false; }

 private:
  struct Ram {
    std::uint32_t base = 0, size = 0;
    std::uint8_t* bytes = nullptr;
  };

  static void on_code(uc_struct*, std::uint64_t address, std::uint32_t size, void* self) {
    auto& e = *static_cast<UnicornEngine*>(self);
    e.hook_(e.client_, static_cast<std::uint32_t>(address), size);
  }

  static bool on_bad_access(uc_struct*, int type, std::uint64_t address, int size, std::int64_t value, void* self) {
    auto& e = *static_cast<UnicornEngine*>(self);
    const BadAccess kind = type == UC_MEM_FETCH_PROT || type == UC_MEM_FETCH_UNMAPPED ? BadAccess::Fetch
                           : type == UC_MEM_WRITE_PROT                                ? BadAccess::ReadOnlyWrite
                           : type == UC_MEM_WRITE_UNMAPPED                            ? BadAccess::Write
                                                                                      : BadAccess::Read;
    if (e.client_.bad_access(kind, static_cast<std::uint32_t>(address), static_cast<unsigned>(size),
                             static_cast<std::uint32_t>(value)))
      return true;
    e.stop();
    return false;
  }

  // The emulator's numbers for an exception return, SVC and BKPT.
  static void on_exception(uc_struct*, std::uint32_t exception, void* self) {
    auto& e = *static_cast<UnicornEngine*>(self);
    constexpr std::uint32_t kSwi = 2, kBkpt = 7, kExceptionExit = 8;
    const Trap trap = exception == kExceptionExit ? Trap::ExceptionReturn
                      : exception == kSwi         ? Trap::Svc
                      : exception == kBkpt        ? Trap::Bkpt
                                                  : Trap::Other;
    e.client_.trap(trap, static_cast<int>(exception));
    e.stop();
  }

  static std::uint64_t device_read(uc_struct*, std::uint64_t offset, unsigned size, void* device) {
    return static_cast<Device*>(device)->read(static_cast<std::uint32_t>(offset), size);
  }

  static void device_write(uc_struct*, std::uint64_t offset, unsigned size, std::uint64_t value, void* device) {
    static_cast<Device*>(device)->write(static_cast<std::uint32_t>(offset), size, static_cast<std::uint32_t>(value));
  }

  static void on_watched(uc_struct*, int type, std::uint64_t address, int size, std::int64_t, void* self) {
    static_cast<UnicornEngine*>(self)->client_.watched(type == UC_MEM_WRITE, static_cast<std::uint32_t>(address),
                                                       static_cast<unsigned>(size));
  }

  // The emulator makes an unaligned access the core faults: what the
  // instruction is about to change is noted, to be undone once it stops
  // after it.
  static void on_data_access(uc_struct*, int type, std::uint64_t address, int size, std::int64_t, void* self) {
    auto& e = *static_cast<UnicornEngine*>(self);
    if (size < 2 || address % static_cast<std::uint64_t>(size) == 0 || e.misaligned_) return;
    e.misaligned_ = true;
    e.read_regs(kUndone, e.undo_registers_.data(), e.undo_registers_.size());
    e.undo_address_ = static_cast<std::uint32_t>(address);
    e.undo_size_ = 0;
    if (type == UC_MEM_WRITE && address >= e.ram_.base && address - e.ram_.base + 4 <= e.ram_.size) {
      e.undo_size_ = static_cast<std::uint32_t>(std::min(size, 4));
      std::memcpy(e.undo_bytes_.data(), e.ram_.bytes + (address - e.ram_.base), e.undo_size_);
    }
    e.client_.unaligned(static_cast<std::uint32_t>(address));
    e.stop();
  }

  void undo_misaligned() {
    for (std::size_t i = 0; i < undo_registers_.size(); ++i) set_reg(kUndone[i], undo_registers_[i]);
    if (undo_size_ != 0) std::memcpy(ram_.bytes + (undo_address_ - ram_.base), undo_bytes_.data(), undo_size_);
  }

  EngineClient& client_;
  uc_struct* uc_ = nullptr;
  InstructionHook hook_ = [](EngineClient&, std::uint32_t, std::uint32_t) {};
  Ram ram_;
  uc_hook alignment_hook_ = 0;
  std::vector<uc_hook> watches_;
  bool misaligned_ = false;
  std::array<std::uint32_t, std::size(kUndone)> undo_registers_{};
  std::uint32_t undo_address_ = 0, undo_size_ = 0;
  std::array<std::uint8_t, 4> undo_bytes_{};
};

}  // namespace

std::unique_ptr<Engine> make_unicorn_engine(EngineClient& client) { return std::make_unique<UnicornEngine>(client); }

}  // namespace vistrel::board
