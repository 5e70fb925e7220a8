// The serial, timer, converter and DMA peripherals as drivers meet them:
// each image runs on the board in both modes and is judged by the bytes on
// USART1, the times PA0 is written and what it read from the registers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "support/pin_images.h"

namespace vistrel::test {
namespace {

using board::millis;

// At 115200 baud from 72 MHz a frame of 10 bits lasts 6250 cycles.
constexpr double kFramePicos = 6250.0 / 72e6 * 1e12;

struct Volts : board::AnalogSource {
  double value;
  explicit Volts(double v) : value(v) {}
  double volts(Picoseconds) override { return value; }
};

struct Outcome : rig::SerialSink, board::BusObserver, board::PinListener {
  rig::RunEnd end = rig::RunEnd::Fault;
  std::string serial;
  std::vector<Picoseconds> byte_times;
  std::vector<Picoseconds> pa0_writes;
  std::vector<board::PinEvent> tx;  // PA9, USART1's TX
  std::vector<std::uint32_t> record;
  std::string fault;

  void serial_byte(int usart, std::uint8_t byte, Picoseconds time) override {
    if (usart != 1) return;
    serial.push_back(static_cast<char>(byte));
    byte_times.push_back(time);
  }
  void pin_changed(const board::PinEvent& event) override {
    if (event.port == 'A' && event.pin == 9) tx.push_back(event);
  }
  void bus_access(const board::BusAccess& access) override {
    if (access.write && access.address == board::Board::gpio_register('A', board::GpioPort::BSRR))
      pa0_writes.push_back(access.time);
  }
};

Outcome run(const std::string& name, bool exact, const std::string& serial_in = "") {
  rig::RigOptions options;
  options.board.exact = exact;
  const board::ElfImage elf = board::ElfImage::load(test_image(name));
  rig::Rig rig(elf, options);
  Outcome outcome;
  rig.serial(1).add_sink(outcome);
  rig.serial(1).send(std::vector<std::uint8_t>(serial_in.begin(), serial_in.end()));
  rig.board().set_bus_observer(&outcome);
  rig.board().add_pin_listener(&outcome);
  Volts half(1.65), over(3.6);
  rig.board().drive_analog('A', 1, &half);
  rig.board().drive_analog('A', 2, &over);
  outcome.end = rig.run(millis(1'000), millis(500));
  outcome.fault = first_fault(rig.board());
  outcome.record = symbol_words(elf, rig.board(), "record");
  return outcome;
}

// The bytes on a TX line read as a receiver reads them: after each falling
// edge of a start bit, the level at the middle of each data bit.
std::string bytes_on_line(const std::vector<board::PinEvent>& edges) {
  const auto level_at = [&edges](double t) {
    bool level = true;
    for (const board::PinEvent& e : edges)
      if (static_cast<double>(e.time) <= t) level = e.level;
    return level;
  };
  std::string bytes;
  double busy_until = 0;
  for (const board::PinEvent& e : edges) {
    if (e.level || static_cast<double>(e.time) < busy_until) continue;
    const auto start = static_cast<double>(e.time);
    int byte = 0;
    for (int bit = 0; bit < 8; ++bit) byte |= level_at(start + (bit + 1.5) * kFramePicos / 10) << bit;
    if (level_at(start + 9.5 * kFramePicos / 10)) bytes.push_back(static_cast<char>(byte));  // the stop bit
    busy_until = start + 9.5 * kFramePicos / 10;
  }
  return bytes;
}

std::vector<double> intervals_us(const std::vector<Picoseconds>& times) {
  std::vector<double> gaps;
  for (std::size_t i = 1; i < times.size(); ++i) gaps.push_back(static_cast<double>(times[i] - times[i - 1]) / 1e6);
  return gaps;
}

struct Scenario {
  const char* image;
  std::string serial_in;
  std::string serial_out;
  std::vector<std::uint32_t> record;  // its first words
  std::size_t back_to_back;           // bytes sent one frame after another from the first
};

void PrintTo(const Scenario& s, std::ostream* out) { *out << s.image; }

class PeripheralImages : public testing::TestWithParam<Scenario> {};

// SR as each step of the image left it, the bytes the USART sent and the
// frames on its TX pin, and the same to the picosecond in exact mode.
TEST_P(PeripheralImages, ReadWhatDriversExpectAndSendTheirBytesTheSameInBothModes) {
  const Scenario& s = GetParam();
  const Outcome fast = run(s.image, false, s.serial_in);
  const Outcome exact = run(s.image, true, s.serial_in);
  EXPECT_EQ(fast.end, rig::RunEnd::Idle) << fast.fault;
  EXPECT_EQ(fast.serial, s.serial_out);
  EXPECT_EQ(bytes_on_line(fast.tx), s.serial_out);
  ASSERT_GE(fast.record.size(), s.record.size());
  EXPECT_EQ(std::vector<std::uint32_t>(fast.record.begin(), fast.record.begin() + static_cast<long>(s.record.size())),
            s.record);
  for (std::size_t i = 1; i < s.back_to_back && i < fast.byte_times.size(); ++i)
    EXPECT_NEAR(static_cast<double>(fast.byte_times[i] - fast.byte_times[i - 1]), kFramePicos, 1.0) << "byte " << i;
  EXPECT_EQ(exact.end, fast.end);
  EXPECT_EQ(exact.serial, fast.serial);
  EXPECT_EQ(exact.byte_times, fast.byte_times);
  EXPECT_EQ(exact.pa0_writes, fast.pa0_writes);
  const auto edge_times = [](const Outcome& o) {
    std::vector<Picoseconds> times;
    for (const board::PinEvent& e : o.tx) times.push_back(e.time);
    return times;
  };
  EXPECT_EQ(edge_times(exact), edge_times(fast));
  EXPECT_EQ(exact.record, fast.record);
}

INSTANTIATE_TEST_SUITE_P(
    Registers, PeripheralImages,
    testing::Values(
        // SR: TXE 0x80, TC 0x40, RXNE 0x20, IDLE 0x10, ORE 0x08
        Scenario{"Peripherals_usart_polled", "xyz", "ABC", {0xC0, 0x00, 0x80, 0x00, 0xE0, 0xF8, 'x', 0xC0}, 2},
        Scenario{"Peripherals_usart_interrupts", "echo", "Interrupts!\r\nECHO", {}, 13},
        // UIF after UG; one pulse leaves CNT at 0; centre-aligned, DIR down after the turn at ARR, then up
        Scenario{"Peripherals_timers", "", "", {1, 0, 0x10, 0}, 0},
        // 1.65 V and 3.6 V (clipped) on PA1 and PA2, the sensor at 1.43 V, VREFINT 1.20 V; then
        // TCIF, HTIF and GIF of the circular scan into memory
        Scenario{"Peripherals_adc", "", "", {2048, 0, 4095, 1775, 1489, 0x7, 2048, 1775, 2048, 1775}, 0},
        // the byte-to-word copy's flags and count, then what it copied
        Scenario{"Peripherals_dma", "", "DMA says hi\r\n", {0x7, 0, 1, 2, 3, 4, 5, 6, 7, 200}, 13},
        // the handler of ADC1_2 entered for ADC1's PA1, then again for ADC2's PA2 (clipped), whose
        // request stayed up when ADC1's cleared
        Scenario{"Peripherals_adc_shared", "", "", {0x10000 | 2048, 0x20000 | 4095}, 0}));

// TIM2's periods follow ARR as its preload decides, then TIM3's one pulse,
// TIM4 counting down and TIM1 centre-aligned, each the length its PSC and ARR
// give, in cycles at 72 MHz: the handlers' writes come at the same place
// after each update but the first, the polled timers' a few cycles after the
// update where the poll sees it.
TEST(TimerImage, UpdatesComeAtThePeriodsArrAndItsPreloadGive) {
  const Outcome outcome = run("Peripherals_timers", false);
  const std::vector<double> expected = {72'036, 72'000,  72'000,  36'000, 36'000, 144'000,
                                        0,      720'008, 360'056, 72'022, 72'001};
  const std::vector<double> gaps = intervals_us(outcome.pa0_writes);
  ASSERT_EQ(gaps.size(), expected.size());
  for (std::size_t i = 0; i < gaps.size(); ++i) {
    if (expected[i] == 0) continue;  // between the interrupts and the polled timers
    EXPECT_NEAR(gaps[i] * 72, expected[i], 0.01) << "interval " << i;
  }
}

// The cases image, brought up and idle, for the test to call case by case.
std::unique_ptr<TestRig> cases() { return std::make_unique<TestRig>(test_image("Peripherals_cases")); }

// The stop bits CR2 asks for, between two bytes 0x00 sent back to back: the
// second byte ends on the line one frame after the first, 9 bits and the stop
// bits, to the cycle (a bit lasts BRR = 625 cycles, half bits round down);
// and on the TX pin, from the rise after the eighth data bit to the next
// start bit's fall.
TEST(UsartCases, StopBitsLastAsLongAsCr2Asks) {
  struct SerialTimes : rig::SerialSink {
    std::vector<Picoseconds> ends;
    void serial_byte(int, std::uint8_t, Picoseconds time) override { ends.push_back(time); }
  };
  struct Case {
    std::uint32_t stop;  // CR2[13:12]
    std::uint64_t stop_cycles;
  };
  constexpr std::uint64_t kBit = 625;
  const auto picos = [](std::uint64_t cycles) { return static_cast<double>(cycles) * 1e12 / 72e6; };
  const auto rig = cases();
  SerialTimes serial;
  rig->rig().serial(1).add_sink(serial);
  for (const Case& c : {Case{0, 625}, Case{1, 312}, Case{2, 1250}, Case{3, 937}}) {
    SCOPED_TRACE(testing::Message() << "STOP " << c.stop);
    PinTrace tx;
    serial.ends.clear();
    rig->board().add_pin_listener(&tx);
    rig->call("stop_bits", {c.stop});
    rig->board().remove_pin_listener(&tx);
    ASSERT_EQ(serial.ends.size(), 2u);
    EXPECT_NEAR(static_cast<double>(serial.ends[1] - serial.ends[0]), picos(9 * kBit + c.stop_cycles), 1);
    auto edges = tx.of('A', 9);
    ASSERT_GE(edges.size(), 4u);  // the pin's rise as TX takes it first, then fall, rise, fall, rise
    edges.erase(edges.begin(), edges.end() - 4);
    EXPECT_FALSE(edges[0].second);
    EXPECT_NEAR(static_cast<double>(edges[1].first - edges[0].first), picos(9 * kBit), 1);
    EXPECT_NEAR(static_cast<double>(edges[2].first - edges[1].first), picos(c.stop_cycles), 1);
    EXPECT_NEAR(static_cast<double>(edges[3].first - edges[2].first), picos(9 * kBit), 1);
  }
}

// One byte's frame on the TX pin at BRRs that no instruction's length
// divides: each edge lies at the start bit's fall + k * BRR cycles to the
// cycle, k the bit it begins (the start bit 0, the data bits 1 to 8 LSB
// first, the stop bit 9), in both modes. PA0 changes meanwhile: toggled by
// stores, an edge often comes due within the store that changes PA0; as TIM2's
// PWM (a period of 13 cycles, high for 5), a timer edge often comes due with
// a TX edge. Each pin still changes at its own cycle: PA0's PWM rises a whole
// number of periods after its second rise and falls 5 cycles after each.
TEST(UsartCases, EveryTxEdgeLiesAWholeNumberOfBitsAfterTheStartBit) {
  enum Pa0By : std::uint32_t { Nothing, Stores, Pwm };
  struct Case {
    std::uint32_t brr, byte;
    Pa0By pa0_by;
  };
  constexpr std::uint64_t kPwmPeriod = 13, kPwmHigh = 5;
  const std::vector<Case> table = {{78, 0x55, Nothing}, {78, 0x55, Stores}, {16, 0x96, Stores},  {17, 0xA5, Stores},
                                   {31, 0x55, Stores},  {45, 0x96, Stores}, {100, 0x33, Stores}, {625, 0x0F, Stores},
                                   {78, 0xA5, Pwm},     {45, 0x55, Pwm},    {17, 0x96, Pwm}};
  for (const bool exact : {false, true}) {
    rig::RigOptions options;
    options.board.exact = exact;
    for (const Case& c : table) {
      TestRig rig(test_image("Peripherals_cases"), options);
      SCOPED_TRACE(testing::Message() << (exact ? "exact" : "fast") << ", BRR " << c.brr << ", byte 0x" << std::hex
                                      << c.byte << ", PA0 by " << c.pa0_by);
      std::vector<std::pair<std::uint64_t, bool>> expected;  // cycles after the start bit's fall, level
      bool level = true;
      for (std::uint64_t bit = 0; bit <= 9; ++bit) {
        const bool next = bit == 0 ? false : bit == 9 || ((c.byte >> (bit - 1)) & 1);
        if (next != level) expected.emplace_back(bit * c.brr, next);
        level = next;
      }
      PinTrace pins;
      rig.board().add_pin_listener(&pins);
      rig.call("one_byte", {c.brr, c.byte, c.pa0_by});
      rig.board().remove_pin_listener(&pins);
      const auto cycle = [&rig](Picoseconds t) { return rig.board().cycles_at(t); };
      const auto tx = pins.of('A', 9);
      const auto start = std::find_if(tx.begin(), tx.end(), [](const auto& e) { return !e.second; });
      ASSERT_NE(start, tx.end());
      std::vector<std::pair<std::uint64_t, bool>> seen;
      for (auto e = start; e != tx.end(); ++e) seen.emplace_back(cycle(e->first) - cycle(start->first), e->second);
      EXPECT_EQ(seen, expected);
      if (c.pa0_by != Pwm) continue;
      // from the rise that starts the second period: the first starts as CC1E is set, before CEN
      const auto pwm = pins.of('A', 0);
      const auto fall = std::find_if(pwm.begin(), pwm.end(), [](const auto& e) { return !e.second; });
      const auto rise = std::find_if(fall, pwm.end(), [](const auto& e) { return e.second; });
      ASSERT_NE(rise, pwm.end());
      for (auto e = rise; e != pwm.end(); ++e)
        EXPECT_EQ((cycle(e->first) - cycle(rise->first)) % kPwmPeriod, e->second ? 0 : kPwmHigh);
    }
  }
}

// Six bytes received through a circular DMA channel of four: the second turn
// writes from the buffer's start again, and the word after it keeps its value.
TEST(DmaCases, ACircularChannelTurnsBackToItsMemoryAddress) {
  const auto rig = cases();
  const std::string sent = "012345";
  rig->rig().serial(1).send(std::vector<std::uint8_t>(sent.begin(), sent.end()));
  rig->call("circular_receive", {});
  const auto buffer = rig->board().image().symbol("circular");
  const std::uint32_t bytes = rig->board().read_word(buffer->address);
  EXPECT_EQ(bytes, std::uint32_t{'4'} | std::uint32_t{'5'} << 8 | std::uint32_t{'2'} << 16 | std::uint32_t{'3'} << 24);
  EXPECT_EQ(rig->board().read_word(buffer->address + 4), 0xA5A5'A5A5u);
  EXPECT_EQ(rig->read_symbol("record", 4), 2u);  // CNDTR halfway through the second turn
}

}  // namespace
}  // namespace vistrel::test
