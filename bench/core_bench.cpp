#include "core_bench.h"

#include <benchmark/benchmark.h>
#include <unicorn/unicorn.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <vector>

#include "board/elf_image.h"
#include "core/core.h"
#include "report.h"
#include "tool_bench.h"

namespace vistrel::bench {

namespace {

constexpr std::uint32_t kFlash = 0x0800'0000, kFlashSize = 0x1'0000, kRam = 0x2000'0000, kRamSize = 0x5000;
constexpr std::uint32_t kReturn = kRam + 0x100;  // a return address nothing executes
constexpr std::uint32_t kIterations = 200'000;
constexpr const char* kLoops[] = {"loop_alu",      "loop_load",    "loop_store",
                                  "loop_multiple", "loop_if_then", "loop_wide_run"};

struct Memory {
  std::vector<std::uint8_t> flash = std::vector<std::uint8_t>(kFlashSize, 0xFF);
  std::vector<std::uint8_t> ram = std::vector<std::uint8_t>(kRamSize);
  std::vector<std::uint32_t> entries;  // of kLoops
};

Memory load(const std::string& path) {
  const board::ElfImage image = board::ElfImage::load(path);
  Memory memory;
  for (const board::Segment& segment : image.segments())
    if (segment.address >= kFlash && segment.address - kFlash + segment.bytes.size() <= kFlashSize)
      std::copy(segment.bytes.begin(), segment.bytes.end(), memory.flash.begin() + (segment.address - kFlash));
  for (const char* loop : kLoops) {
    const auto symbol = image.symbol(loop);
    if (!symbol) throw std::runtime_error(path + " has no " + loop);
    memory.entries.push_back(symbol->address & ~1u);
  }
  return memory;
}

// Flash and RAM, nothing else, both direct: the core's bus at its plainest.
class PlainBus final : public core::Bus {
 public:
  explicit PlainBus(Memory& memory) : m_(memory) {}
  std::vector<core::DirectRegion> direct_regions() override {
    return {{kFlash, kFlashSize, m_.flash.data(), false}, {kRam, kRamSize, m_.ram.data(), true}};
  }
  bool read(std::uint32_t address, unsigned size, std::uint32_t& value) override {
    const std::uint8_t* p = at(address, size);
    if (!p) return false;
    value = 0;
    for (unsigned i = 0; i < size; ++i) value |= std::uint32_t{p[i]} << (8 * i);
    return true;
  }
  bool write(std::uint32_t address, unsigned size, std::uint32_t value) override {
    if (address < kRam || address - kRam + size > kRamSize) return false;
    for (unsigned i = 0; i < size; ++i) m_.ram[address - kRam + i] = static_cast<std::uint8_t>(value >> (8 * i));
    return true;
  }

 private:
  std::uint8_t* at(std::uint32_t address, unsigned size) {
    if (address >= kFlash && address - kFlash + size <= kFlashSize) return m_.flash.data() + (address - kFlash);
    if (address >= kRam && address - kRam + size <= kRamSize) return m_.ram.data() + (address - kRam);
    return nullptr;
  }
  Memory& m_;
};

// Every loop once on the core: the instructions it retired.
std::uint64_t run_core(Memory& memory) {
  PlainBus bus(memory);
  core::Core core(bus);
  std::uint64_t retired = 0;
  for (const std::uint32_t entry : memory.entries) {
    core.regs.r[0] = kIterations;
    core.regs.r[core::kSp] = kRam + kRamSize;
    core.regs.r[core::kLr] = kReturn | 1;
    core.regs.r[core::kPc] = entry;
    while (core.regs.r[core::kPc] != kReturn) {
      if (core.step().event != core::Event::Retired) throw std::runtime_error("the core stopped in a loop");
      ++retired;
    }
  }
  return retired;
}

void count_instruction(uc_engine*, std::uint64_t, std::uint32_t, void* count) { ++*static_cast<std::uint64_t*>(count); }

// `hooked`: with a hook on every instruction, as the board's exact mode runs it.
void run_unicorn(Memory& memory, bool hooked) {
  uc_engine* uc = nullptr;
  if (uc_open(UC_ARCH_ARM, static_cast<uc_mode>(UC_MODE_THUMB | UC_MODE_MCLASS), &uc) != UC_ERR_OK)
    throw std::runtime_error("Unicorn does not open");
  uc_ctl_set_cpu_model(uc, UC_CPU_ARM_CORTEX_M3);
  uc_mem_map_ptr(uc, kFlash, kFlashSize, UC_PROT_READ | UC_PROT_EXEC, memory.flash.data());
  uc_mem_map(uc, kRam, 0x6000, UC_PROT_ALL);
  std::uint64_t counted = 0;
  uc_hook hook = 0;
  if (hooked) uc_hook_add(uc, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(count_instruction), &counted, 1, 0);
  for (const std::uint32_t entry : memory.entries) {
    std::uint32_t r0 = kIterations, sp = kRam + kRamSize, lr = kReturn | 1;
    uc_reg_write(uc, UC_ARM_REG_R0, &r0);
    uc_reg_write(uc, UC_ARM_REG_SP, &sp);
    uc_reg_write(uc, UC_ARM_REG_LR, &lr);
    if (uc_emu_start(uc, entry | 1, kReturn, 0, 0) != UC_ERR_OK) {
      uc_close(uc);
      throw std::runtime_error("Unicorn stopped in a loop");
    }
  }
  uc_close(uc);
}

enum class Engine { OwnCore, Unicorn, UnicornHooked };

void measure(benchmark::State& state, const std::shared_ptr<Memory>& memory, Engine engine) {
  try {
    const std::uint64_t instructions = run_core(*memory);  // the count both engines execute
    for (auto _ : state) {
      const auto started = std::chrono::steady_clock::now();
      if (engine == Engine::OwnCore)
        run_core(*memory);
      else
        run_unicorn(*memory, engine == Engine::UnicornHooked);
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
      state.SetIterationTime(seconds);
      state.counters["instructions_per_second"] = static_cast<double>(instructions) / seconds;
    }
  } catch (const std::exception& error) {
    state.SkipWithError(error.what());
  }
}

}  // namespace

void register_core_speed(const std::string& image, int repetitions) {
  const auto memory = std::make_shared<Memory>(load(image));
  const std::pair<const char*, Engine> engines[] = {{names::kCoreSpeed, Engine::OwnCore},
                                                    {names::kUnicornSpeed, Engine::Unicorn},
                                                    {names::kUnicornHookedSpeed, Engine::UnicornHooked}};
  for (const auto& [name, engine] : engines)
    register_single_runs(
        name, [memory, engine = engine](benchmark::State& state) { measure(state, memory, engine); }, repetitions);
}

}  // namespace vistrel::bench
