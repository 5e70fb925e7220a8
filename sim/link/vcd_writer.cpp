/*
 * Writes a value change dump as the simulation runs: the constructor puts out the header and the
 * starting levels, and each change then adds a line under its time stamp. Times are written as
 * they come, so callers must report changes in time order and call finish last.
 */
#include "vcd_writer.h"

namespace vistrel::link {

namespace {

char code(Line line) {
  switch (line) {
    case Line::Clock:
      return '!';
    case Line::Data:
      return '"';
    case Line::Busy:
      return '#';
  }
  return '?';
}

// The further wires' codes follow the three lines'.
char wire_code(std::size_t index) { return static_cast<char>('%' + index); }

// Rounds down: 1'999 ps becomes 1 ns.
std::uint64_t nanos(Picoseconds t) { return t / 1000; }

}  // namespace

VcdWriter::VcdWriter(std::ostream& out, bool clock, bool data, bool busy, const std::vector<Wire>& wires)
    : out_(out) {
  out_ << "$version vistrel-sim $end\n"
       << "$timescale 1ns $end\n"
       << "$scope module vistrel $end\n"
       << "$var wire 1 " << code(Line::Clock) << ' ' << kVcdClockName << " $end\n"
       << "$var wire 1 " << code(Line::Data) << ' ' << kVcdDataName << " $end\n"
       << "$var wire 1 " << code(Line::Busy) << ' ' << kVcdBusyName << " $end\n";
  // Wires from kMaxWires on are not declared, and wire_changed drops their changes to match.
  for (std::size_t i = 0; i < wires.size() && i < kMaxWires; ++i)
    out_ << "$var wire 1 " << wire_code(i) << ' ' << wires[i].name << " $end\n";
  out_ << "$upscope $end\n"
       << "$enddefinitions $end\n"
       << "#0\n$dumpvars\n"
       << clock << code(Line::Clock) << '\n'
       << data << code(Line::Data) << '\n'
       << busy << code(Line::Busy) << '\n';
  for (std::size_t i = 0; i < wires.size() && i < kMaxWires; ++i) out_ << wires[i].level << wire_code(i) << '\n';
  out_ << "$end\n";
}

void VcdWriter::stamp(Picoseconds t) {
  const std::uint64_t ns = nanos(t);
  // Changes within the same nanosecond share one stamp.
  if (ns == last_ns_) return;
  last_ns_ = ns;
  out_ << '#' << ns << '\n';
}

void VcdWriter::line_changed(const LineEvent& event) {
  stamp(event.time);
  out_ << (event.level ? '1' : '0') << code(event.line) << '\n';
}

void VcdWriter::wire_changed(std::size_t index, Picoseconds time, bool level) {
  if (index >= kMaxWires) return;
  stamp(time);
  out_ << (level ? '1' : '0') << wire_code(index) << '\n';
}

// The closing stamp records how long the run lasted, even if nothing changed towards its end.
void VcdWriter::finish(Picoseconds now) {
  stamp(now);
  out_.flush();
}

}  // namespace vistrel::link
