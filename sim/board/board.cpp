#include "board.h"

#include <unicorn/unicorn.h>

#include <cstdio>
#include <cstring>

namespace vistrel::board {

namespace {

constexpr std::uint32_t kPeripheralBase = 0x4000'0000;  // APB1, APB2, AHB up to CRC
constexpr std::uint32_t kPeripheralSize = 0x0003'0000;
constexpr std::uint32_t kSystemControlBase = 0xE000'E000;  // SysTick, NVIC, SCB
constexpr std::uint32_t kSystemControlSize = 0x1000;

constexpr std::uint32_t kRccBase = 0x4002'1000;
constexpr std::uint32_t kFlashInterfaceBase = 0x4002'2000;
constexpr std::uint32_t kGpioBase = 0x4001'0800;  // GPIOA; each port 0x400 further
constexpr std::uint32_t kSysTickBase = 0xE000'E010;
constexpr std::uint32_t kScbBase = 0xE000'ED00;

// Never an instruction address: runs stop from the instruction hook instead.
constexpr std::uint32_t kNoStopAddress = 0xFFFF'FFFF;

std::string hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

void check(uc_err err, const char* what) {
  if (err != UC_ERR_OK) throw std::runtime_error(std::string("emulator: ") + what + ": " + uc_strerror(err));
}

}  // namespace

Board::Board(const ElfImage& image, BoardOptions options)
    : image_(image),
      flash_(kFlashSize, 0xFF),
      ram_(kRamSize, 0),
      clock_(Rcc::kHsiHz),
      rcc_(options.hse_hz, options.hse_starts, [this] { clock_tree_changed(); }),
      systick_(cycles_) {
  for (const Segment& segment : image.segments()) {
    if (segment.address < kFlashBase || segment.address - kFlashBase + segment.bytes.size() > kFlashSize)
      throw ImageError(image.path() + ": segment at " + hex(segment.address) + " lies outside the 64 KiB of flash");
    std::memcpy(&flash_[segment.address - kFlashBase], segment.bytes.data(), segment.bytes.size());
  }

  for (std::size_t i = 0; i < ports_.size(); ++i) {
    const std::uint32_t enable_bit = 1u << (2 + i);  // APB2ENR[2 + i]: IOPxEN
    ports_[i] = std::make_unique<GpioPort>(
        static_cast<char>('A' + i), [this, enable_bit] { return rcc_.apb2_clock_on(enable_bit); }, *this);
    blocks_.push_back({kGpioBase + static_cast<std::uint32_t>(i) * 0x400, 0x400, ports_[i].get()});
  }
  blocks_.push_back({kRccBase, 0x400, &rcc_});
  blocks_.push_back({kFlashInterfaceBase, 0x400, &flash_interface_});
  blocks_.push_back({kSysTickBase, 0x10, &systick_});
  blocks_.push_back({kScbBase, 0x90, &scb_});

  check(uc_open(UC_ARCH_ARM, static_cast<uc_mode>(UC_MODE_THUMB | UC_MODE_MCLASS), &uc_), "open");
  check(uc_ctl_set_cpu_model(uc_, UC_CPU_ARM_CORTEX_M3), "select Cortex-M3");
  map_memory();
  install_hooks();

  // Reset: the core fetches SP and the reset entry through address 0.
  const std::uint32_t sp = read_word(kFlashBase);
  const std::uint32_t entry = read_word(kFlashBase + 4);
  check(uc_reg_write(uc_, UC_ARM_REG_SP, &sp), "set SP");
  check(uc_reg_write(uc_, UC_ARM_REG_PC, &entry), "set PC");
}

Board::~Board() {
  if (uc_) uc_close(uc_);
}

void Board::map_memory() {
  check(uc_mem_map_ptr(uc_, kFlashBase, kFlashSize, UC_PROT_READ | UC_PROT_EXEC, flash_.data()), "map flash");
  check(uc_mem_map_ptr(uc_, 0, kFlashSize, UC_PROT_READ | UC_PROT_EXEC, flash_.data()), "alias flash at 0");
  check(uc_mem_map_ptr(uc_, kRamBase, kRamSize, UC_PROT_ALL, ram_.data()), "map RAM");
  regions_ = {Region{this, kPeripheralBase}, Region{this, kSystemControlBase}};
  check(uc_mmio_map(uc_, kPeripheralBase, kPeripheralSize, mmio_read, &regions_[0], mmio_write, &regions_[0]),
        "map peripherals");
  check(uc_mmio_map(uc_, kSystemControlBase, kSystemControlSize, mmio_read, &regions_[1], mmio_write, &regions_[1]),
        "map system control space");
}

void Board::install_hooks() {
  uc_hook hook;
  check(uc_hook_add(uc_, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(on_instruction), this, 1, 0), "code hook");
  check(uc_hook_add(uc_, &hook, UC_HOOK_MEM_INVALID, reinterpret_cast<void*>(on_bad_access), this, 1, 0),
        "memory hook");
}

// Counts one cycle per instruction and stops the core before the instruction
// when time is up, or when it would execute the same address twice in a row:
// a branch to itself.
void Board::on_instruction(uc_struct* uc, std::uint64_t address, std::uint32_t, void* self) {
  auto& board = *static_cast<Board*>(self);
  const auto pc = static_cast<std::uint32_t>(address);
  if (pc == board.last_pc_) {
    board.request_ = Request::Idle;
    uc_emu_stop(uc);
    return;
  }
  if (board.cycles_ >= board.stop_cycle_) {
    board.request_ = Request::TimeLimit;
    uc_emu_stop(uc);
    return;
  }
  board.last_pc_ = pc;
  ++board.cycles_;
}

bool Board::on_bad_access(uc_struct*, int type, std::uint64_t address, int size, std::int64_t, void* self) {
  auto& board = *static_cast<Board*>(self);
  const char* what = "access to unmapped memory";
  switch (type) {
    case UC_MEM_WRITE_PROT:
      what = "write outside RAM and peripherals";
      break;
    case UC_MEM_FETCH_PROT:
    case UC_MEM_FETCH_UNMAPPED:
      what = "instruction fetch from outside flash and RAM";
      break;
    case UC_MEM_WRITE_UNMAPPED:
      what = "write to unmapped memory";
      break;
    case UC_MEM_READ_UNMAPPED:
      what = "read of unmapped memory";
      break;
    default:
      break;
  }
  board.fault(static_cast<std::uint32_t>(address), std::string(what) + " (" + std::to_string(size) + " bytes)");
  return false;
}

std::uint64_t Board::mmio_read(uc_struct*, std::uint64_t offset, unsigned size, void* region) {
  auto& r = *static_cast<Region*>(region);
  return r.board->bus_read(r.base + static_cast<std::uint32_t>(offset), size);
}

void Board::mmio_write(uc_struct*, std::uint64_t offset, unsigned size, std::uint64_t value, void* region) {
  auto& r = *static_cast<Region*>(region);
  r.board->bus_write(r.base + static_cast<std::uint32_t>(offset), size, static_cast<std::uint32_t>(value));
}

const Board::Block* Board::block_at(std::uint32_t address) const {
  for (const Block& block : blocks_)
    if (address >= block.base && address - block.base < block.size) return &block;
  return nullptr;
}

std::uint32_t Board::bus_read(std::uint32_t address, unsigned size) {
  const std::uint32_t word_address = address & ~3u;
  const Block* block = block_at(word_address);
  if (!block) {
    fault(address, "read of a peripheral address that is not modelled");
    return 0;
  }
  const auto value = block->model->read(word_address - block->base);
  if (!value) {
    fault(address, "read of unmodelled register " + block->model->name() + "+" + hex(word_address - block->base));
    return 0;
  }
  if (observer_) observer_->bus_access({now(), last_pc_, word_address, *value, false});
  const unsigned lane = (address & 3u) * 8;
  return size >= 4 ? *value : (*value >> lane) & ((1u << (size * 8)) - 1);
}

void Board::bus_write(std::uint32_t address, unsigned size, std::uint32_t value) {
  const Block* block = block_at(address & ~3u);
  if (!block) {
    fault(address, "write to a peripheral address that is not modelled");
    return;
  }
  if (size != 4 || (address & 3u) != 0) {
    fault(address, std::to_string(size) + "-byte write to " + block->model->name() + ": only word writes are modelled");
    return;
  }
  if (observer_) observer_->bus_access({now(), last_pc_, address, value, true});
  if (!block->model->write(address - block->base, value))
    fault(address, "write of " + hex(value) + " to unmodelled register " + block->model->name() + "+" +
                       hex(address - block->base));
}

void Board::fault(std::uint32_t address, std::string what) { faults_.push_back({last_pc_, address, std::move(what)}); }

void Board::clock_tree_changed() {
  clock_.set_hclk(cycles_, rcc_.hclk_hz());
  stop_cycle_ = clock_.cycles_at(limit_);
}

void Board::set_limit(Picoseconds until) {
  limit_ = until;
  stop_cycle_ = clock_.cycles_at(until);
}

void Board::pin_changed(char port, int pin, bool level) {
  if (listener_) listener_->pin_changed({now(), port, pin, level});
}

std::optional<bool> Board::driven_level(char port, int pin) {
  PinDriver* driver = drivers_[static_cast<std::size_t>(port - 'A')][static_cast<std::size_t>(pin)];
  if (!driver) return std::nullopt;
  return driver->level(now());
}

void Board::drive_pin(char port, int pin, PinDriver* driver) {
  drivers_.at(static_cast<std::size_t>(port - 'A')).at(static_cast<std::size_t>(pin)) = driver;
}

std::uint32_t Board::pc() const {
  std::uint32_t value = 0;
  uc_reg_read(uc_, UC_ARM_REG_PC, &value);
  return value;
}

std::string Board::where(std::uint32_t address) const {
  const std::string name = image_.symbol_at(address);
  return hex(address) + (name.empty() ? "" : " in " + name);
}

std::uint32_t Board::read_word(std::uint32_t address) const {
  std::uint32_t value = 0;
  check(uc_mem_read(uc_, address, &value, 4), "read memory");
  return value;
}

void Board::write_bytes(std::uint32_t address, const std::vector<std::uint8_t>& bytes) {
  if (address < kRamBase || address - kRamBase + bytes.size() > kRamSize)
    throw std::out_of_range("write outside RAM at " + hex(address));
  std::memcpy(&ram_[address - kRamBase], bytes.data(), bytes.size());
}

StopReason Board::execute() {
  if (halted_) return StopReason::Fault;
  request_ = Request::None;
  const uc_err err = uc_emu_start(uc_, pc() | 1u, kNoStopAddress, 0, 0);
  if (err != UC_ERR_OK) {
    halted_ = true;
    fault(pc(), std::string("core halted: ") + uc_strerror(err));
    return StopReason::Fault;
  }
  return request_ == Request::Idle ? StopReason::Idle : StopReason::TimeLimit;
}

StopReason Board::run_until(Picoseconds until) {
  set_limit(until);
  return execute();
}

void Board::idle_until(Picoseconds until) {
  const std::uint64_t target = clock_.cycles_at(until);
  if (target > cycles_) cycles_ = target;
}

StopReason Board::call(const std::string& function, const std::vector<std::uint32_t>& args, Picoseconds deadline) {
  const auto symbol = image_.symbol(function);
  if (!symbol) throw std::runtime_error(image_.path() + ": no function " + function);
  return call(symbol->address, args, deadline);
}

StopReason Board::call(std::uint32_t entry, const std::vector<std::uint32_t>& args, Picoseconds deadline) {
  const std::uint32_t return_address = pc();
  std::uint32_t sp = 0;
  uc_reg_read(uc_, UC_ARM_REG_SP, &sp);
  const std::uint32_t saved_sp = sp;

  static constexpr int kArgRegs[4] = {UC_ARM_REG_R0, UC_ARM_REG_R1, UC_ARM_REG_R2, UC_ARM_REG_R3};
  for (std::size_t i = 0; i < args.size() && i < 4; ++i) uc_reg_write(uc_, kArgRegs[i], &args[i]);
  if (args.size() > 4) {
    sp = (sp - 4 * static_cast<std::uint32_t>(args.size() - 4)) & ~7u;  // 8-byte aligned at the call
    for (std::size_t i = 4; i < args.size(); ++i)
      check(uc_mem_write(uc_, sp + 4 * static_cast<std::uint32_t>(i - 4), &args[i], 4), "push argument");
  }
  const std::uint32_t lr = return_address | 1u;
  uc_reg_write(uc_, UC_ARM_REG_SP, &sp);
  uc_reg_write(uc_, UC_ARM_REG_LR, &lr);
  uc_reg_write(uc_, UC_ARM_REG_PC, &entry);

  set_limit(deadline);
  last_pc_ = 0xFFFF'FFFF;
  // The function has returned once the core is back in the idle loop.
  const StopReason reason = execute();
  if (reason != StopReason::Idle) return reason;
  if (pc() != return_address) return StopReason::Idle;
  uc_reg_write(uc_, UC_ARM_REG_SP, &saved_sp);
  return StopReason::Returned;
}

}  // namespace vistrel::board
