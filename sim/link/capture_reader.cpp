/*
 * Tells a capture's format from its first buffer and passes it to the matching reader. The CSV and
 * value change dump readers carry on from the open file and the bytes already read, while the
 * session reader is given the path instead.
 */
#include "capture_reader.h"

#include "file_reader.h"
#include "logic_csv.h"
#include "sigrok_session.h"
#include "vcd_reader.h"
#include "vcd_tokens.h"

namespace vistrel::link {

namespace {

// The second signature is the end record, which opens a zip archive that has no entries.
bool zip_archive(std::string_view start) { return start.starts_with("PK\x03\x04") || start.starts_with("PK\x05\x06"); }

bool logic_csv(std::string_view start) {
  // An export may start with a byte order mark, which would hide the header.
  if (start.starts_with(kByteOrderMark)) start.remove_prefix(kByteOrderMark.size());
  return start.size() >= kLogicCsvTime.size() && same_letters(start.substr(0, kLogicCsvTime.size()), kLogicCsvTime);
}

}  // namespace

CaptureSummary read_capture(const std::string& path, const LinkSignals& signals, LineSink& sink,
                            const SampleBudget& budget) {
  FileReader file(path, "a capture");
  const std::string_view first = file.refill({});
  if (first.empty()) throw CaptureError(path + ": the file is empty: no capture");
  if (zip_archive(first)) return read_sigrok_session(path, signals, sink, budget);
  if (logic_csv(first)) return read_logic_csv(file, first, path, signals, sink, budget);
  std::size_t blanks = 0;
  while (blanks < first.size() && vcd::kBlank[static_cast<unsigned char>(first[blanks])]) ++blanks;
  // A buffer of blanks alone also goes to the dump reader, as the first keyword may still follow.
  if (blanks == first.size() || first[blanks] == '$') return read_vcd(file, first, path, signals, sink);
  throw CaptureError(path + ": no capture this tool reads: not a value change dump (it opens with a $ keyword), " +
                     "a sigrok session (a zip archive) or a Logic 2 CSV export (its header opens with Time [s])");
}

}  // namespace vistrel::link
