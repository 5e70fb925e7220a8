#include "support/pin_images.h"

#include <gtest/gtest.h>

#include <memory>
#include <tuple>

#include "rig/part.h"

namespace vistrel::test {

std::vector<std::pair<Picoseconds, bool>> PinTrace::of(char port, int pin) const {
  std::vector<std::pair<Picoseconds, bool>> changes;
  for (const board::PinEvent& e : events)
    if (e.port == port && e.pin == pin) changes.emplace_back(e.time, e.level);
  return changes;
}

namespace {

struct SerialText : rig::SerialSink {
  std::string& text;
  explicit SerialText(std::string& t) : text(t) {}
  void serial_byte(int, std::uint8_t byte, Picoseconds) override { text.push_back(static_cast<char>(byte)); }
};

}  // namespace

PinOutcome run_pin_image(const std::string& name, bool exact, const std::vector<cli::PinDrive>& drives,
                         Picoseconds until) {
  rig::RigOptions options;
  options.board.exact = exact;
  return run_pin_image(name, options, drives, until, {});
}

PinOutcome run_pin_image(const std::string& name, const rig::RigOptions& options,
                         const std::vector<cli::PinDrive>& drives, Picoseconds until,
                         const std::vector<std::string>& parts) {
  const board::ElfImage elf = board::ElfImage::load(test_image(name));
  rig::Rig rig(elf, options);
  PinOutcome result;
  rig.board().add_pin_listener(&result.pins);
  SerialText serial(result.serial);
  rig.serial(1).add_sink(serial);
  std::vector<std::unique_ptr<cli::ScheduledPin>> drivers;
  for (const cli::PinDrive& drive : drives) {
    drivers.push_back(std::make_unique<cli::ScheduledPin>(drive.steps));
    rig.board().drive_pin(drive.pin.port, drive.pin.number, drivers.back().get());
  }
  std::vector<std::unique_ptr<rig::Part>> attached;
  for (const std::string& text : parts) {
    const rig::PartRequest request = rig::parse_part(text);
    attached.push_back(rig::make_part(request));
    attached.back()->load();
    rig.i2c(request.bus_number).attach(*attached.back()->i2c_target());
  }
  result.end = rig.run(until, until);
  rig.board().remove_pin_listener(&result.pins);
  result.resets = rig.board().resets();
  result.flash = rig.board().flash();
  result.results = symbol_words(elf, rig.board(), "results");
  for (const board::IgnoredWrite& write : rig.board().ignored_writes().listed()) result.ignored.push_back(write.why);
  if (const auto presses = elf.symbol("presses")) result.presses = rig.board().read_word(presses->address);
  result.skipped = rig.board().skipped_cycles();
  result.fault = first_fault(rig.board());
  return result;
}

void expect_same_pins(const PinOutcome& fast, const PinOutcome& exact) {
  EXPECT_EQ(fast.end, exact.end);
  EXPECT_EQ(fast.results, exact.results);
  EXPECT_EQ(fast.serial, exact.serial);
  const auto& a = fast.pins.events;
  const auto& b = exact.pins.events;
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i)
    EXPECT_EQ(std::tie(a[i].time, a[i].port, a[i].pin, a[i].level),
              std::tie(b[i].time, b[i].port, b[i].pin, b[i].level))
        << "change " << i;
}

}  // namespace vistrel::test
