/*
 * Parses a session's metadata text in two passes. The first collects the keys of each device
 * section together with their line numbers, and the second picks the first device that has a
 * capturefile and checks its values one after another. Keeping the line with each value lets a
 * late check still point at the place in the text. The unit size has to be settled before the
 * probe count, and the probe count before the single probes, since each bounds the next.
 */
#include "session_metadata.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>

#include "capture.h"
#include "printable.h"

namespace vistrel::link {

namespace {

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

// Decimal digits only, at most 18 of them (so any fits in 64 bits).
std::optional<std::uint64_t> whole_number(std::string_view text) {
  if (text.empty() || text.size() > 18) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return value;
}

// "1 MHz", "2.5 kHz", "400000": a whole number of hertz from 1 Hz to 1 THz.
std::optional<std::uint64_t> sample_rate(std::string_view text) {
  // Splits the text at the first character that is neither a digit nor a point; the rest, trimmed,
  // must match a unit, and an empty rest means hertz.
  std::size_t end = 0;
  while (end < text.size() && (std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == '.')) ++end;
  const std::string_view number = text.substr(0, end), unit = trimmed(text.substr(end));
  static constexpr std::pair<std::string_view, std::uint64_t> kUnits[] = {
      {"", 1}, {"Hz", 1}, {"kHz", 1'000}, {"MHz", 1'000'000}, {"GHz", 1'000'000'000}, {"THz", 1'000'000'000'000}};
  const auto found =
      std::find_if(std::begin(kUnits), std::end(kUnits), [&](const auto& u) { return same_letters(u.first, unit); });
  const std::size_t point = number.find('.');
  const std::string_view whole = number.substr(0, point),
                         fraction = point == std::string_view::npos ? "" : number.substr(point + 1);
  // The point is dropped and made up for below, which avoids floating point: "2.5 kHz" gives 25,
  // times 1000 is 25,000, and one fraction digit divides that to 2,500 Hz. A second point would
  // remain in the fraction and fail as a non-digit.
  const auto digits = whole_number(std::string(whole) + std::string(fraction));
  if (found == std::end(kUnits) || !digits || (point != std::string_view::npos && fraction.empty()))
    return std::nullopt;
  // Up to 18 digits times 10^12 can need about 100 bits, more than a 64-bit product holds.
  unsigned __int128 hertz = static_cast<unsigned __int128>(*digits) * found->second;
  for (std::size_t i = 0; i < fraction.size(); ++i) {
    // "1.5 Hz" stops here, as 15 does not divide by 10, while "1.0 Hz" passes as 1.
    if (hertz % 10 != 0) return std::nullopt;  // no whole number of hertz
    hertz /= 10;
  }
  if (hertz < 1 || hertz > kMaxSampleRate) return std::nullopt;
  return static_cast<std::uint64_t>(hertz);
}

}  // namespace

SessionMetadata parse_session_metadata(std::string_view text, const std::string& archive) {
  struct Device {
    std::map<std::string, std::pair<std::string, std::uint64_t>> keys;  // value and line
    std::uint64_t line = 0;
  };
  std::vector<Device> devices;
  bool in_device = false;
  std::uint64_t line_number = 0;
  auto fail = [&](std::uint64_t line, const std::string& why) -> CaptureError {
    return CaptureError(archive + ": metadata line " + std::to_string(line) + ": " + why);
  };
  for (std::size_t start = 0; start < text.size();) {
    // Without a final newline this is the text's size, so start moves past the end and the loop
    // stops.
    const std::size_t newline = std::min(text.find('\n', start), text.size());
    const std::string_view line = trimmed(text.substr(start, newline - start));
    start = newline + 1;
    ++line_number;
    if (line.empty() || line.front() == '#' || line.front() == ';') continue;
    if (line.front() == '[') {
      // Any other section heading ends the current device, and the keys below it are checked for
      // an equals sign but not stored.
      in_device = line.starts_with("[device ") && line.back() == ']';
      if (in_device) devices.push_back({{}, line_number});
      continue;
    }
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos)
      throw fail(line_number, quote(line) + " is neither a [section] nor a key=value");
    if (in_device)
      devices.back().keys[std::string(trimmed(line.substr(0, equals)))] = {
          std::string(trimmed(line.substr(equals + 1))), line_number};
  }

  const auto device =
      std::find_if(devices.begin(), devices.end(), [](const Device& d) { return d.keys.contains("capturefile"); });
  if (device == devices.end())
    throw CaptureError(archive + ": the metadata names no device with logic samples (no capturefile)");
  // Returns a reference into the device's map, which stays valid because nothing changes the map
  // after the first pass.
  auto value = [&](const std::string& key) -> const std::pair<std::string, std::uint64_t>& {
    const auto found = device->keys.find(key);
    if (found == device->keys.end()) throw fail(device->line, "the device has no " + key);
    return found->second;
  };

  SessionMetadata m;
  const auto& [capture_file, capture_line] = value("capturefile");
  // a chunk's name in the archive ends at its first NUL
  if (capture_file.empty() || capture_file.find('\0') != std::string::npos)
    throw fail(capture_line, "capturefile " + quote(capture_file) + " names no chunk of samples");
  m.capture_file = capture_file;
  const auto& [rate, rate_line] = value("samplerate");
  const std::optional<std::uint64_t> hertz = sample_rate(rate);
  if (!hertz) throw fail(rate_line, "samplerate " + quote(rate) + " is no whole number of Hz from 1 Hz to 1 THz");
  m.sample_rate = *hertz;
  const auto& [unit, unit_line] = value("unitsize");
  const std::optional<std::uint64_t> unit_size = whole_number(unit);
  if (!unit_size || *unit_size < 1 || *unit_size > kMaxUnitSize)
    throw fail(unit_line, "unitsize " + quote(unit) + " is not 1 to " + std::to_string(kMaxUnitSize) + " bytes");
  m.unit_size = static_cast<unsigned>(*unit_size);
  const auto& [total, total_line] = value("total probes");
  const std::optional<std::uint64_t> probes = whole_number(total);
  // A unit size of 2 bytes allows up to 16 probes. Zero is accepted too, but then any numbered
  // probe key is refused below.
  if (!probes || *probes > std::uint64_t{8} * m.unit_size)
    throw fail(total_line, "total probes " + quote(total) + " are more than the " + std::to_string(std::uint64_t{8} * m.unit_size) +
                               " bits of a sample (unitsize " + std::to_string(m.unit_size) + ")");

  for (const auto& [key, entry] : device->keys) {
    if (!key.starts_with("probe")) continue;
    const std::optional<std::uint64_t> number = whole_number(std::string_view(key).substr(5));
    // Keys that merely begin with "probe" and do not go on as a number are ignored, not treated as
    // errors.
    if (!number) continue;
    if (*number < 1 || *number > *probes)
      throw fail(entry.second, key + " is not one of the " + std::to_string(*probes) + " probes");
    // Probes count from 1 and bits from 0, so probe1 is bit 0.
    m.probes.push_back({static_cast<unsigned>(*number - 1), entry.first});
  }
  // The map orders its keys as text, with probe10 before probe2, so the probes need sorting by
  // bit.
  std::sort(m.probes.begin(), m.probes.end(), [](const Probe& a, const Probe& b) { return a.bit < b.bit; });
  return m;
}

}  // namespace vistrel::link
