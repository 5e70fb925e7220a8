#include "bus_run.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <stdexcept>

#include "board/serial_source.h"
#include "link/pin_recorder.h"
#include "rig/part.h"

namespace vistrel::test {

void BusOutcome::pin_changed(const board::PinEvent& event) {
  if (event.port == port) pins.push_back(event);
}

void BusOutcome::serial_byte(int source, std::uint8_t byte, board::Picoseconds time) {
  if (byte != '\n') {
    open_ += static_cast<char>(byte);
    return;
  }
  reports.push_back(board::serial_source_name(source) + ": " + open_);
  report_times.push_back(time);
  open_.clear();
}

std::vector<board::PinEvent> BusOutcome::of(int pin) const {
  std::vector<board::PinEvent> events;
  for (const board::PinEvent& e : pins)
    if (e.pin == pin) events.push_back(e);
  return events;
}

std::vector<std::tuple<board::Picoseconds, int, bool>> BusOutcome::changes() const {
  std::vector<std::tuple<board::Picoseconds, int, bool>> list;
  for (const board::PinEvent& e : pins) list.emplace_back(e.time, e.pin, e.level);
  return list;
}

std::vector<std::uint32_t> BusOutcome::first(std::size_t count) const {
  return {record.begin(), record.begin() + static_cast<long>(std::min(count, record.size()))};
}

BusOutcome run_bus_image(const std::string& name, bool exact, const std::vector<std::string>& parts, char port) {
  rig::RigOptions options;
  options.board.exact = exact;
  const board::ElfImage elf = board::ElfImage::load(test_image(name));
  rig::Rig rig(elf, options);
  BusOutcome outcome(port);
  link::PinRecorder vcd(rig.board(), rig.link_pins(), false, false, rig.busy().reported_level());
  rig.add_line_sink(vcd);
  for (int bus = 1; bus <= 2; ++bus) {
    rig.i2c(bus).add_report_sink(outcome);
    rig.spi(bus).add_report_sink(outcome);
  }
  std::vector<rig::PartRequest> requests;
  for (const std::string& text : parts) requests.push_back(rig::parse_part(text));
  const auto attached = rig::attach_parts(requests, rig, &vcd);
  rig.board().add_pin_listener(&outcome);
  outcome.end = rig.run(board::millis(1'000), board::millis(500));
  for (const auto& part : attached) part->save();
  outcome.fault = first_fault(rig.board());
  outcome.record = symbol_words(elf, rig.board(), "record");
  rig.board().remove_pin_listener(&outcome);
  std::ostringstream waveform;
  vcd.write(waveform, rig.board().now());
  outcome.vcd = waveform.str();
  return outcome;
}

void expect_same_in_exact_mode(const std::string& name, const std::vector<std::string>& parts, const BusOutcome& fast) {
  const BusOutcome exact = run_bus_image(name, true, parts, fast.port);
  EXPECT_EQ(exact.end, fast.end);
  EXPECT_EQ(exact.record, fast.record);
  EXPECT_EQ(exact.changes(), fast.changes()) << name << ": the pins differ in exact mode";
  EXPECT_EQ(exact.reports, fast.reports);
  EXPECT_EQ(exact.report_times, fast.report_times);
  EXPECT_EQ(exact.vcd, fast.vcd) << name << ": the waveform differs in exact mode";
}

void expect_refused_parts(const std::vector<RefusedPart>& cases) {
  for (const RefusedPart& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      rig::parse_part(c.text);
      ADD_FAILURE() << c.text << " was taken";
    } catch (const std::invalid_argument& error) {
      EXPECT_NE(std::string(error.what()).find(c.said), std::string::npos) << error.what();
    }
  }
}

}  // namespace vistrel::test
