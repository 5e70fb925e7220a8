#include "core_engine.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "board/memory_map.h"

namespace vistrel::board {

namespace {

std::uint32_t little_endian(const std::uint8_t* bytes, unsigned size) {
  std::uint32_t value = 0;
  for (unsigned i = 0; i < size; ++i) value |= std::uint32_t{bytes[i]} << (8 * i);
  return value;
}

class CoreEngine final : public Engine, private core::Bus {
 public:
  CoreEngine(EngineClient& client, StepChecker* checker) : client_(client), checker_(checker), core_(*this) {}

  void map_memory(std::uint32_t base, std::uint32_t size, std::uint8_t* bytes, bool writable) override {
    memory_.push_back({base, size, bytes, writable});
    core_.map_direct_regions();
  }

  void map_device(std::uint32_t base, std::uint32_t size, Device& device) override {
    devices_.push_back({base, size, &device});
  }

  void set_instruction_hook(InstructionHook hook) override { hook_ = hook; }

  std::uint32_t reg(Reg r) const override {
    const core::Registers& regs = core_.regs;
    switch (r) {
      case Reg::Xpsr:
        return regs.xpsr();
      case Reg::Msp:
        return regs.msp();
      case Reg::Psp:
        return regs.psp();
      case Reg::Primask:
        return regs.primask ? 1 : 0;
      case Reg::Basepri:
        return regs.basepri;
      case Reg::Faultmask:
        return regs.faultmask ? 1 : 0;
      case Reg::Control:
        return regs.control;
      case Reg::Ipsr:
        return regs.ipsr;
      default:
        return regs.r[static_cast<int>(r)];
    }
  }

  void set_reg(Reg r, std::uint32_t value) override {
    core::Registers& regs = core_.regs;
    switch (r) {
      case Reg::Pc:
        // bit 0 of a PC written is EPSR.T, as an interworking branch takes it
        regs.r[core::kPc] = value & ~1u;
        regs.thumb = (value & 1) != 0;
        break;
      case Reg::Sp:
        regs.r[core::kSp] = value & ~3u;
        break;
      case Reg::Xpsr:
        regs.set_xpsr(value);
        break;
      case Reg::Msp:
        regs.set_msp(value);
        break;
      case Reg::Psp:
        regs.set_psp(value);
        break;
      case Reg::Primask:
        regs.primask = (value & 1) != 0;
        break;
      case Reg::Basepri:
        regs.set_basepri(value);
        break;
      case Reg::Faultmask:
        regs.faultmask = (value & 1) != 0;
        break;
      case Reg::Control:
        regs.set_control(static_cast<std::uint8_t>(value));
        break;
      case Reg::Ipsr:
        regs.ipsr = value & 0x1FF;
        break;
      default:
        regs.r[static_cast<int>(r)] = value;
        break;
    }
  }

  bool read_memory(std::uint32_t address, void* bytes, std::size_t size) const override {
    const std::uint8_t* at = memory_at(address, size);
    if (!at) return false;
    std::memcpy(bytes, at, size);
    return true;
  }

  bool write_memory(std::uint32_t address, const void* bytes, std::size_t size) override {
    std::uint8_t* at = memory_at(address, size);
    if (!at) return false;
    std::memcpy(at, bytes, size);
    code_changed(address, std::uint64_t{address} + size);
    return true;
  }

  void code_changed(std::uint32_t from, std::uint64_t to) override {
    core_.invalidate(from, static_cast<std::uint32_t>(std::min<std::uint64_t>(to, 0xFFFF'FFFEu)));
  }

  void set_alignment_trap(bool on) override { core_.config.unalign_trp = on; }

  int watch(std::uint32_t first, std::uint32_t last, bool reads, bool writes) override {
    watches_.push_back({first, last, reads, writes});
    if (watching_++ == 0) core_.map_direct_regions();
    return static_cast<int>(watches_.size() - 1);
  }

  void unwatch(int id) override {
    Watch& w = watches_.at(static_cast<std::size_t>(id));
    if (!w.reads && !w.writes) return;
    w.reads = w.writes = false;
    if (--watching_ == 0) core_.map_direct_regions();
  }

  RunEnd run() override {
    stop_ = false;
    for (;;) {
      // as for Unicorn, an instruction of an IT block whose condition fails
      // does not come to the hook: the board counts it with the next one
      const core::Registers& regs = core_.regs;
      if (!regs.in_it_block() || core_.condition_passed(regs.itstate >> 4)) {
        const std::uint32_t pc = regs.r[core::kPc];
        hook_(client_, pc, size_at(pc));
        if (stop_) return {};
      }
      if (checker_) checker_->before_step(core_);
      const core::StepResult result = core_.step();
      if (checker_) checker_->after_step(core_, result);
      if (result.event == core::Event::Retired) {
        if (stop_) return {};
        continue;
      }
      switch (result.event) {
        case core::Event::Retired:
        case core::Event::Wfi:
        case core::Event::Wfe:
        case core::Event::Sev:
          break;
        case core::Event::Svc:
          client_.trap(Trap::Svc, 0);
          return {};
        case core::Event::Bkpt:
          client_.trap(Trap::Bkpt, 0);
          return {};
        case core::Event::ExceptionReturn:
          client_.trap(Trap::ExceptionReturn, 0);
          return {};
        case core::Event::Unpredictable:
          return {RunEnd::Kind::Unpredictable, result.why ? result.why : ""};
        case core::Event::Fault:
          if (const auto end = fault(result)) return *end;
          return {};
      }
      if (stop_) return {};
    }
  }

  void stop() override { stop_ = true; }

 private:
  struct Memory {
    std::uint32_t base, size;
    std::uint8_t* bytes;
    bool writable;
  };
  struct Window {
    std::uint32_t base, size;
    Device* device;
  };
  struct Watch {
    std::uint32_t first, last;
    bool reads, writes;
  };

  // A fault the engine ends the run with; the others the board has been told of.
  std::optional<RunEnd> fault(const core::StepResult& result) {
    switch (result.fault) {
      case core::Fault::Unaligned:
        client_.unaligned(result.address);
        return std::nullopt;
      case core::Fault::UndefinedInstruction:
        return RunEnd{RunEnd::Kind::Undefined, ""};
      case core::Fault::InvalidState:
        return RunEnd{RunEnd::Kind::InvalidState, ""};
      case core::Fault::NoCoprocessor:
        return RunEnd{RunEnd::Kind::NoCoprocessor, ""};
      case core::Fault::DivideByZero:  // the board traps a zero divisor before the core meets it
        return RunEnd{RunEnd::Kind::Error, "a division by zero the board did not trap"};
      default:  // bus faults: the bad access has been reported
        return std::nullopt;
    }
  }

  std::uint8_t* memory_at(std::uint32_t address, std::size_t size) const {
    for (const Memory& m : memory_)
      if (memory::within(address, size, m.base, m.size)) return m.bytes + (address - m.base);
    return nullptr;
  }

  const Window* window_at(std::uint32_t address) const {
    for (const Window& w : devices_)
      if (address >= w.base && address - w.base < w.size) return &w;
    return nullptr;
  }

  // Code runs from one region for long: it is looked at first.
  std::uint32_t size_at(std::uint32_t pc) {
    if (!memory::within(pc, 2, code_.base, code_.size)) {
      const auto m = std::find_if(memory_.begin(), memory_.end(),
                                  [pc](const Memory& r) { return memory::within(pc, 2, r.base, r.size); });
      if (m == memory_.end()) return 2;
      code_ = *m;
    }
    const std::uint8_t* at = code_.bytes + (pc - code_.base);
    return core::is_wide(static_cast<std::uint16_t>(at[0] | at[1] << 8)) ? 4 : 2;
  }

  void note_access(bool write, std::uint32_t address, unsigned size) {
    for (const Watch& w : watches_)
      if ((write ? w.writes : w.reads) && address <= w.last && address + size - 1 >= w.first) {
        client_.watched(write, address, size);
        return;
      }
  }

  bool read(std::uint32_t address, unsigned size, std::uint32_t& value) override {
    if (watching_ != 0) note_access(false, address, size);
    if (const std::uint8_t* at = memory_at(address, size)) {
      value = little_endian(at, size);
      if (checker_) checker_->accessed(false, address, size, value, false);
      return true;
    }
    if (const Window* w = window_at(address)) {
      value = w->device->read(address - w->base, size);
      if (checker_) checker_->accessed(false, address, size, value, true);
      return true;
    }
    client_.bad_access(BadAccess::Read, address, size, 0);
    return false;
  }

  bool write(std::uint32_t address, unsigned size, std::uint32_t value) override {
    if (watching_ != 0) note_access(true, address, size);
    if (checker_) checker_->accessed(true, address, size, size == 4 ? value : value & ((1u << (8 * size)) - 1), false);
    for (const Memory& m : memory_)
      if (memory::within(address, size, m.base, m.size)) {
        if (!m.writable) return client_.bad_access(BadAccess::ReadOnlyWrite, address, size, value);
        for (unsigned i = 0; i < size; ++i) m.bytes[address - m.base + i] = static_cast<std::uint8_t>(value >> (8 * i));
        return true;
      }
    if (const Window* w = window_at(address)) {
      w->device->write(address - w->base, size, value);
      return true;
    }
    return client_.bad_access(BadAccess::Write, address, size, value);
  }

  // The core reads and writes memory itself, but while something must see
  // each data access: a watchpoint, or a check beside the core.
  std::vector<core::DirectRegion> direct_regions() override {
    std::vector<core::DirectRegion> regions;
    for (const Memory& m : memory_)
      regions.push_back({m.base, m.size, m.bytes, m.writable, watching_ == 0 && !checker_});
    return regions;
  }

  bool fetch(std::uint32_t address, std::uint16_t& halfword) override {
    if (const std::uint8_t* at = memory_at(address, 2)) {
      halfword = static_cast<std::uint16_t>(at[0] | at[1] << 8);
      return true;
    }
    client_.bad_access(BadAccess::Fetch, address, 2, 0);
    return false;
  }

  EngineClient& client_;
  StepChecker* const checker_;
  InstructionHook hook_ = [](EngineClient&, std::uint32_t, std::uint32_t) {};
  std::vector<Memory> memory_;
  std::vector<Window> devices_;
  std::vector<Watch> watches_;
  Memory code_{0, 0, nullptr, false};  // where the last instruction was fetched
  int watching_ = 0;
  bool stop_ = false;
  core::Core core_;  // last: it asks for the direct regions as it is made
};

}  // namespace

std::unique_ptr<Engine> make_core_engine(EngineClient& client, StepChecker* checker) {
  return std::make_unique<CoreEngine>(client, checker);
}

}  // namespace vistrel::board
