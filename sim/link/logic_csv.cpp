/*
 * Streams a CSV export of logic levels into line events. Lines cuts the file's buffers into
 * checked lines, columns splits each into trimmed fields, and picoseconds turns the time field
 * into an integer without floating point. The header is read first, because it fixes the column
 * count and the channels that every later row is checked against. Each row then passes its time
 * and levels to LevelChanges, which feeds the sink, and errors carry the number of the line last
 * read.
 */
#include "logic_csv.h"

#include <cctype>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "level_changes.h"
#include "printable.h"

namespace vistrel::link {

namespace {

constexpr std::int64_t kPicosPerSecond = 1'000'000'000'000;
constexpr std::int64_t kMaxSeconds = std::int64_t{100} * 86'400;  // within the 106 days that 63 bits of picoseconds hold
constexpr int kFractionDigits = 12;                 // picoseconds; digits beyond are below the decoder's resolution

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The lines of the file, each without its line ending, numbered from 1.
class Lines {
 public:
  Lines(FileReader& file, std::string_view first, const std::string& path)
      : file_(file), path_(path), window_(first), end_of_file_(first.empty()) {}

  // Gives the next line as a view into the current window, so the view must not be used after the
  // following call, which may replace that window. When no newline is left, the unread tail is
  // handed to refill and the search starts again.
  std::optional<std::string_view> next() {
    for (;;) {
      const std::size_t newline = window_.find('\n', pos_);
      if (newline != std::string_view::npos || end_of_file_) {
        // A file that ends in a newline has no further line, whereas unterminated text at the end
        // still counts as one.
        if (newline == std::string_view::npos && pos_ == window_.size()) return std::nullopt;
        const std::size_t end = newline == std::string_view::npos ? window_.size() : newline;
        std::string_view line = window_.substr(pos_, end - pos_);
        pos_ = newline == std::string_view::npos ? end : end + 1;
        ++number_;
        if (line.size() > kLogicCsvMaxLine)
          fail_at(number_, "line is longer than " + std::to_string(kLogicCsvMaxLine) + " bytes");
        // Just one CR is taken off the end, so any CR still in the line, in the middle or doubled
        // at the end, is an error.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.find('\r') != std::string_view::npos)
          fail_at(number_, "a line ends in a lone CR: lines end in LF or CR LF");
        return line;
      }
      const std::string_view rest = window_.substr(pos_);
      // Checked before refilling, so that a file without newlines cannot make the kept tail grow
      // without bound. The unfinished line is not counted yet, hence number_ + 1.
      if (rest.size() > kLogicCsvMaxLine)
        fail_at(number_ + 1, "line is longer than " + std::to_string(kLogicCsvMaxLine) + " bytes");
      window_ = file_.refill(rest);
      // A window no longer than the tail it was given brought no new bytes, which marks the end of
      // the file.
      end_of_file_ = window_.size() == rest.size();
      pos_ = 0;
    }
  }
  [[noreturn]] void fail(const std::string& why) const { fail_at(number_, why); }

 private:
  [[noreturn]] void fail_at(std::uint64_t line, const std::string& why) const {
    throw CaptureError(path_ + ":" + std::to_string(line) + ": " + why);
  }

  FileReader& file_;
  const std::string& path_;
  std::string_view window_;
  std::size_t pos_ = 0;
  bool end_of_file_;
  std::uint64_t number_ = 0;
};

std::vector<std::string_view> columns(std::string_view line) {
  std::vector<std::string_view> fields;
  for (std::size_t start = 0;;) {
    const std::size_t comma = line.find(',', start);
    // Without a comma the count is huge and substr clamps it to the rest of the line. An empty
    // line therefore yields one empty field, and header[0] and row[0] exist in any case.
    fields.push_back(trimmed(line.substr(start, comma - start)));
    if (comma == std::string_view::npos) return fields;
    start = comma + 1;
  }
}

// "0.000012500", "-1.5", "3": seconds to picoseconds; none when the text is
// no decimal or out of range.
std::optional<std::int64_t> picoseconds(std::string_view text) {
  const bool negative = text.starts_with('-');
  if (negative) text.remove_prefix(1);
  const std::size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point),
                         fraction = point == std::string_view::npos ? "" : text.substr(point + 1);
  // A lone point or an empty text is refused, but "5." and ".5" are accepted.
  if (whole.empty() && fraction.empty()) return std::nullopt;
  std::int64_t seconds = 0, picos = 0;
  for (const char c : whole) {
    // The bound is tested before each multiplication, so seconds stays below 86,400,010 and cannot
    // overflow however many digits follow.
    if (c < '0' || c > '9' || seconds > kMaxSeconds) return std::nullopt;
    seconds = seconds * 10 + (c - '0');
  }
  for (std::size_t i = 0; i < fraction.size(); ++i) {
    if (fraction[i] < '0' || fraction[i] > '9') return std::nullopt;
    if (i < kFractionDigits) picos = picos * 10 + (fraction[i] - '0');
  }
  // Pads the fraction to twelve digits: "0.0000125" has seven, giving 125, and five more zeros
  // make it 12,500,000 ps.
  for (std::size_t i = fraction.size(); i < kFractionDigits; ++i) picos *= 10;
  if (seconds > kMaxSeconds || (seconds == kMaxSeconds && picos > 0)) return std::nullopt;
  const std::int64_t total = seconds * kPicosPerSecond + picos;
  return negative ? -total : total;
}

}  // namespace

CaptureSummary read_logic_csv(FileReader& file, std::string_view first, const std::string& path,
                              const LinkSignals& signals, LineSink& sink, const SampleBudget& budget) {
  Lines lines(file, first, path);
  SampleCount rows(path, budget);
  std::optional<std::string_view> header_line = lines.next();
  if (!header_line) throw CaptureError(path + ": the file is empty, not a CSV export");
  if (header_line->starts_with(kByteOrderMark)) header_line->remove_prefix(kByteOrderMark.size());
  const std::vector<std::string_view> header = columns(*header_line);
  if (!same_letters(header[0], kLogicCsvTime))
    lines.fail("the first column is " + quote(header[0]) + ", not " + std::string(kLogicCsvTime));
  std::vector<std::string> names;
  for (std::size_t i = 1; i < header.size(); ++i) {
    std::string_view name = header[i];
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
    // The names are copied because the header's views point into a window that reading further
    // rows replaces.
    names.emplace_back(name);
  }
  const LinkChannels channels = choose_channels(path, names, signals);

  LevelChanges changes(sink, channels.busy.has_value());
  std::optional<std::int64_t> origin, last;
  auto level = [&](const std::vector<std::string_view>& row, std::size_t channel) {
    // Channels are counted without the time column, so channel 0 is in field 1.
    const std::string_view value = row[channel + 1];
    if (value != "0" && value != "1")
      lines.fail("level " + quote(value) + " of " + printable(names[channel], kShownName) + " is neither 0 nor 1");
    return value == "1";
  };
  while (const std::optional<std::string_view> line = lines.next()) {
    if (line->empty()) continue;
    const std::vector<std::string_view> row = columns(*line);
    if (row.size() != header.size())
      lines.fail(std::to_string(row.size()) + " columns where the header has " + std::to_string(header.size()));
    const std::optional<std::int64_t> time = picoseconds(row[0]);
    if (!time) lines.fail("time " + quote(row[0]) + " is no decimal number of seconds up to 100 days");
    // Equal times are allowed; only a step backwards is refused.
    if (last && *time < *last) lines.fail("time " + quote(row[0]) + " goes back in time");
    // A first time of -1.5 s becomes the origin, so 0 s is reported as 1.5 s. A first time of 2 s
    // leaves the origin at 0 and stays 2 s.
    if (!origin) origin = std::min<std::int64_t>(*time, 0);
    // both lie within 100 days of 0, so the sum cannot overflow
    if (*time > *origin + kMaxSeconds * kPicosPerSecond)
      lines.fail("time " + quote(row[0]) + " is more than 100 days after the capture's start");
    rows.add(1);
    last = time;
    changes.at(static_cast<Picoseconds>(*time - *origin),
               {level(row, channels.clock), level(row, channels.data), channels.busy && level(row, *channels.busy)});
  }
  auto shown = [&](std::size_t channel) { return printable(names[channel], kShownName); };
  return {shown(channels.clock), shown(channels.data), channels.busy ? shown(*channels.busy) : "",
          last ? static_cast<Picoseconds>(*last - *origin) : 0};
}

}  // namespace vistrel::link
