#include "frame_log.h"

#include <algorithm>
#include <cstdio>

namespace vistrel::view {

namespace {

// Microseconds to the nanosecond, cut rather than rounded, so a waveform
// recorded to the nanosecond logs the same times as the run that made it.
void stamp(std::string& line, board::Picoseconds t) {
  const std::uint64_t ns = t / 1000;
  char text[40];
  const int length = std::snprintf(text, sizeof text, "%10llu.%03llu us  ", static_cast<unsigned long long>(ns / 1000),
                                   static_cast<unsigned long long>(ns % 1000));
  line.assign(text, static_cast<std::size_t>(std::max(length, 0)));
}

}  // namespace

// Lines go out as the streams buffer them: a log of many frames is written
// in large pieces, not a line at a time.
void FrameLog::write(board::Picoseconds time, std::string_view what, std::string_view text) {
  stamp(line_, time);
  line_ += what;
  line_ += text;
  put_line();
}

void FrameLog::put_line() {
  line_ += '\n';
  for (std::ostream* out : outputs_) out->write(line_.data(), static_cast<std::streamsize>(line_.size()));
}

void FrameLog::frame(const link::Frame& frame) {
  ++frames_;
  bytes_ += frame.bytes.size();
  stamp(line_, frame.start);
  link::append_hex_bytes(line_, frame.bytes);
  put_line();
}

void FrameLog::fault(const link::LinkFault& fault) {
  ++faults_;
  write(fault.time, "link fault: ", fault.what);
}

void FrameLog::notice(const link::LinkFault& notice) { write(notice.time, "link: ", notice.what); }

void FrameLog::note(const module::ModuleNote& note) {
  ++notes_;
  write(note.time, "module: ", note.what);
}

}  // namespace vistrel::view
