#include "lockstep_engine.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "board/memory_map.h"
#include "core/reference/lockstep.h"
#include "core/reference/unicorn_reference.h"
#include "core_engine.h"

namespace vistrel::board {

namespace {

using core::Access;
using core::KnownDeparture;

std::string hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

class LockstepEngine final : public Engine, private StepChecker {
 public:
  explicit LockstepEngine(EngineClient& client) : core_(make_core_engine(client, this)), reference_({}) {}

  // Unicorn shares the memory with the core.
  void map_memory(std::uint32_t base, std::uint32_t size, std::uint8_t* bytes, bool writable) override {
    core_->map_memory(base, size, bytes, writable);
    reference_.map_shared(base, size, bytes, writable);
    if (writable) ram_.push_back({base, size, bytes});
  }

  void map_device(std::uint32_t base, std::uint32_t size, Device& device) override {
    core_->map_device(base, size, device);
    reference_.map_replayed(base, size);
  }

  void set_instruction_hook(InstructionHook hook) override { core_->set_instruction_hook(hook); }
  std::uint32_t reg(Reg r) const override { return core_->reg(r); }
  // The board changes the core between instructions, inside an IT block
  // too (an exception taken there): what was executed of the block is not
  // compared.
  void set_reg(Reg r, std::uint32_t value) override {
    core_->set_reg(r, value);
    in_step_ = false;
    if (std::exchange(block_open_, false)) ++not_compared_;
  }
  bool read_memory(std::uint32_t address, void* bytes, std::size_t size) const override {
    return core_->read_memory(address, bytes, size);
  }
  bool write_memory(std::uint32_t address, const void* bytes, std::size_t size) override {
    if (!core_->write_memory(address, bytes, size)) return false;
    reference_.code_changed(address, std::uint64_t{address} + size);
    return true;
  }

  void code_changed(std::uint32_t from, std::uint64_t to) override {
    core_->code_changed(from, to);
    reference_.code_changed(from, to);
  }

  void set_alignment_trap(bool on) override { core_->set_alignment_trap(on); }
  int watch(std::uint32_t first, std::uint32_t last, bool reads, bool writes) override {
    return core_->watch(first, last, reads, writes);
  }
  void unwatch(int id) override { core_->unwatch(id); }

  RunEnd run() override {
    RunEnd end = core_->run();
    if (difference_) return {RunEnd::Kind::Error, *difference_};
    return end;
  }

  void stop() override { core_->stop(); }

  std::string summary() const override {
    std::string text = std::to_string(compared_) + " instructions compared with Unicorn, " +
                       std::to_string(not_compared_) + " left to the exception model";
    for (const auto& [departure, count] : passed_)
      text += "; passed " + std::to_string(count) + "x: " + core::describe(departure);
    return text;
  }

 private:
  struct Ram {
    std::uint32_t base, size;
    std::uint8_t* bytes;
  };
  // Bytes of RAM a store of the core is about to change, as they were.
  struct Overwritten {
    std::uint8_t* at;
    std::uint8_t bytes[4];
    unsigned size;
  };

  std::uint8_t* ram_at(std::uint32_t address, unsigned size) const {
    for (const Ram& r : ram_)
      if (memory::within(address, size, r.base, r.size)) return r.bytes + (address - r.base);
    return nullptr;
  }

  // An IT block is compared whole: Unicorn steps through it at once.
  void before_step(const core::Core& core) override {
    last_pc_ = core.regs.r[core::kPc];
    if (block_open_) return;
    before_ = core.regs;
    mine_.clear();
    device_reads_.clear();
    overwritten_.clear();
  }

  void accessed(bool write, std::uint32_t address, unsigned size, std::uint32_t value, bool from_device) override {
    const Access access{write, address, static_cast<std::uint8_t>(size), value};
    mine_.push_back(access);
    if (from_device) device_reads_.push_back(access);
    if (std::uint8_t* at = write ? ram_at(address, size) : nullptr) {
      Overwritten& old = overwritten_.emplace_back(Overwritten{at, {}, size});
      std::memcpy(old.bytes, at, size);
    }
  }

  void after_step(const core::Core& core, const core::StepResult& result) override {
    if (difference_) return;
    // what the exception model takes over is its, not an instruction's
    if (result.event != core::Event::Retired) {
      block_open_ = false;
      in_step_ = false;
      ++not_compared_;
      return;
    }
    if (core.regs.in_it_block()) {
      block_open_ = true;
      return;
    }
    const bool block = std::exchange(block_open_, false);
    compare(core, block);
  }

  // Unicorn executes the instruction over RAM as the core found it: what
  // the core stored is taken back, for Unicorn to store again (a STREX reads
  // the word before it stores).
  void compare(const core::Core& core, bool block) {
    for (auto old = overwritten_.rbegin(); old != overwritten_.rend(); ++old)
      std::memcpy(old->at, old->bytes, old->size);
    // in step, Unicorn's registers are the core's already: writing them takes the check half its time
    if (!std::exchange(in_step_, false)) reference_.set_registers(before_);
    reference_.replay(device_reads_);
    reference_.accesses().clear();
    core::ReferenceStep step = reference_.step();
    const core::Decoded decoded = decoded_last();
    const bool hint = decoded.op == core::Op::Yield || decoded.op == core::Op::Wfe || decoded.op == core::Op::Wfi ||
                      decoded.op == core::Op::Sev;
    // Unicorn may stop part way through an IT block: it steps on to where the core is
    for (int left = 4;
         block && step.completed && left > 0 && reference_.registers().r[core::kPc] != core.regs.r[core::kPc]; --left)
      step = reference_.step();
    if (!step.completed && hint) {
      pass(KnownDeparture::HintInvalid);
      return;
    }
    // a store to flash: the board's flash interface has taken it from the core
    if (!step.completed && step.error == core::UnicornReference::kWriteProtected) {
      redo_stores();
      ++not_compared_;
      return;
    }
    if (!step.completed) {
      redo_stores();
      differ(core, "Unicorn raised its exception " + std::to_string(step.exception) + " (error " +
                       std::to_string(step.error) + "), the own core retired the instruction");
      return;
    }
    std::vector<Access>& theirs = reference_.accesses();
    core::drop_compare_reads(theirs, mine_);
    core::drop_split_pieces(theirs);
    core::Registers reference = reference_.registers();
    std::vector<KnownDeparture> passed;
    core::pass_register_departures(decoded, core.regs, reference, passed);
    for (const KnownDeparture d : passed) pass(d);
    if (!core::same_state(core.regs, reference) || mine_ != theirs) {
      redo_stores();
      differ(core, "the states differ after the instruction");
      return;
    }
    ++compared_;
    in_step_ = passed.empty();
  }

  // The halfwords of the instruction last stepped; the second 0 at the end of memory.
  std::array<std::uint16_t, 2> last_halfwords() const {
    std::array<std::uint16_t, 2> halfwords{};
    core_->read_memory(last_pc_, halfwords.data(), 4) || core_->read_memory(last_pc_, halfwords.data(), 2);
    return halfwords;
  }

  core::Decoded decoded_last() const {
    const auto halfwords = last_halfwords();
    return core::decode(halfwords[0], halfwords[1]);
  }

  // Where Unicorn did not store what the core stored, the core's stores stand.
  void redo_stores() {
    for (const Access& a : mine_)
      if (std::uint8_t* at = a.write ? ram_at(a.address, a.size) : nullptr)
        for (unsigned i = 0; i < a.size; ++i) at[i] = static_cast<std::uint8_t>(a.value >> (8 * i));
  }

  void pass(KnownDeparture departure) { ++passed_[departure]; }

  void differ(const core::Core& core, const std::string& what) {
    const auto halfwords = last_halfwords();
    char encoding[16];
    if (core::is_wide(halfwords[0]))
      std::snprintf(encoding, sizeof encoding, "%04X %04X", halfwords[0], halfwords[1]);
    else
      std::snprintf(encoding, sizeof encoding, "%04X", halfwords[0]);
    difference_ = "lockstep: " + what + " at pc " + hex(last_pc_) + " (" + encoding +
                  ")\n  before:  " + core::describe(before_) + "\n  own core:" + core::describe(core.regs) +
                  "\n           accesses" + core::describe(mine_) +
                  "\n  Unicorn: " + core::describe(reference_.registers()) + "\n           accesses" +
                  core::describe(reference_.accesses());
    core_->stop();
  }

  std::unique_ptr<Engine> core_;
  core::UnicornReference reference_;
  std::vector<Ram> ram_;
  std::vector<Overwritten> overwritten_;

  core::Registers before_;
  std::uint32_t last_pc_ = 0;
  bool block_open_ = false;
  bool in_step_ = false;  // Unicorn's registers are the core's, as the last comparison left them
  std::vector<Access> mine_, device_reads_;
  std::optional<std::string> difference_;
  std::uint64_t compared_ = 0, not_compared_ = 0;
  std::map<KnownDeparture, std::uint64_t> passed_;
};

}  // namespace

std::unique_ptr<Engine> make_lockstep_engine(EngineClient& client) { return std::make_unique<LockstepEngine>(client); }

}  // namespace vistrel::board
