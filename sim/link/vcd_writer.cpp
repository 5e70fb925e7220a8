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

std::uint64_t nanos(Picoseconds t) { return t / 1000; }

}  // namespace

VcdWriter::VcdWriter(std::ostream& out, bool clock, bool data, bool busy) : out_(out) {
  out_ << "$version vistrel-sim $end\n"
       << "$timescale 1ns $end\n"
       << "$scope module vistrel $end\n"
       << "$var wire 1 " << code(Line::Clock) << ' ' << kVcdClockName << " $end\n"
       << "$var wire 1 " << code(Line::Data) << ' ' << kVcdDataName << " $end\n"
       << "$var wire 1 " << code(Line::Busy) << ' ' << kVcdBusyName << " $end\n"
       << "$upscope $end\n"
       << "$enddefinitions $end\n"
       << "#0\n$dumpvars\n"
       << clock << code(Line::Clock) << '\n'
       << data << code(Line::Data) << '\n'
       << busy << code(Line::Busy) << '\n'
       << "$end\n";
}

void VcdWriter::stamp(Picoseconds t) {
  const std::uint64_t ns = nanos(t);
  if (ns == last_ns_) return;
  last_ns_ = ns;
  out_ << '#' << ns << '\n';
}

void VcdWriter::line_changed(const LineEvent& event) {
  stamp(event.time);
  out_ << (event.level ? '1' : '0') << code(event.line) << '\n';
}

void VcdWriter::finish(Picoseconds now) {
  stamp(now);
  out_.flush();
}

}  // namespace vistrel::link
