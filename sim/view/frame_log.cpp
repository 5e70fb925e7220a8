#include "frame_log.h"

#include <cstdio>

namespace vistrel::view {

namespace {

// Microseconds to the nanosecond, cut rather than rounded, so a waveform
// recorded to the nanosecond logs the same times as the run that made it.
std::string stamp(board::Picoseconds t) {
  const std::uint64_t ns = t / 1000;
  char text[40];
  std::snprintf(text, sizeof text, "%10llu.%03llu us", static_cast<unsigned long long>(ns / 1000),
                static_cast<unsigned long long>(ns % 1000));
  return text;
}

}  // namespace

void FrameLog::write(const std::string& line) {
  for (std::ostream* out : outputs_) *out << line << '\n' << std::flush;
}

void FrameLog::frame(const link::Frame& frame) {
  ++frames_;
  bytes_ += frame.bytes.size();
  write(stamp(frame.start) + "  " + link::hex_bytes(frame.bytes));
}

void FrameLog::fault(const link::LinkFault& fault) {
  ++faults_;
  write(stamp(fault.time) + "  link fault: " + fault.what);
}

void FrameLog::notice(const link::LinkFault& notice) { write(stamp(notice.time) + "  link: " + notice.what); }

void FrameLog::serial_line(int usart, board::Picoseconds time, const std::string& text) {
  write(stamp(time) + "  USART" + std::to_string(usart) + ": " + text);
}

void FrameLog::note(const module::ModuleNote& note) {
  ++notes_;
  write(stamp(note.time) + "  module: " + note.what);
}

}  // namespace vistrel::view
