#include "frame_log.h"

#include <algorithm>
#include <cstdio>

#include "board/serial_source.h"

namespace vistrel::view {

namespace {

// Microseconds to the nanosecond, cut rather than rounded, so a waveform
// recorded to the nanosecond logs the same times as the run that made it.
std::size_t stamp(std::string& line, board::Picoseconds t) {
  const std::uint64_t ns = t / 1000;
  char text[40];
  const int length = std::snprintf(text, sizeof text, "%10llu.%03llu us  ", static_cast<unsigned long long>(ns / 1000),
                                   static_cast<unsigned long long>(ns % 1000));
  line.assign(text, static_cast<std::size_t>(std::max(length, 0)));
  return line.size();
}

// A frame's line (bytes "XX XX ...", its newline) in rows of at most
// `columns`, each after the first indented to `from`, where the bytes start.
void wrap_bytes(const std::string& line, std::size_t from, std::size_t columns, std::string& rows) {
  rows.assign(line, 0, from);
  const std::size_t per_row = 3 * std::max<std::size_t>(1, (columns - from + 1) / 3);  // "XX " each
  const std::size_t end = line.size() - 1;
  for (std::size_t start = from; start < end; start += per_row) {
    if (start != from) rows.append("\n").append(from, ' ');
    rows.append(line, start, std::min(per_row - 1, end - start));
  }
  rows += '\n';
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

void FrameLog::put_line(std::size_t bytes_from) {
  line_ += '\n';
  for (const Output& output : outputs_) {
    const auto columns = static_cast<std::size_t>(output.wrap_columns);
    const bool wraps = bytes_from != 0 && columns > bytes_from + 2 && line_.size() > columns + 1;
    if (wraps) wrap_bytes(line_, bytes_from, columns, wrapped_);
    const std::string& text = wraps ? wrapped_ : line_;
    output.out->write(text.data(), static_cast<std::streamsize>(text.size()));
  }
}

void FrameLog::frame(const link::Frame& frame) {
  ++frames_;
  bytes_ += frame.bytes.size();
  const std::size_t bytes_from = stamp(line_, frame.start);
  link::append_hex_bytes(line_, frame.bytes);
  put_line(frame.bytes.empty() ? 0 : bytes_from);
}

void FrameLog::fault(const link::LinkFault& fault) {
  ++faults_;
  write(fault.time, "link fault: ", fault.what);
}

void FrameLog::notice(const link::LinkFault& notice) { write(notice.time, "link: ", notice.what); }

void FrameLog::serial_line(int usart, board::Picoseconds time, const std::string& text) {
  write(time, board::serial_source_name(usart) + ": ", text);
}

void FrameLog::usb_event(board::Picoseconds time, const std::string& text) { write(time, "usb: ", text); }

void FrameLog::note(const module::ModuleNote& note) {
  ++notes_;
  write(note.time, "module: ", note.what);
}

}  // namespace vistrel::view
