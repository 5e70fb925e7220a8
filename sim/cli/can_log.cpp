#include "can_log.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <stdexcept>

#include "number/number_text.h"

namespace vistrel::cli {

namespace {

constexpr board::Picoseconds kPicosPerSecond = 1'000'000'000'000;
constexpr int kFractionDigits = 12;            // picoseconds, the finest time the board keeps
constexpr std::uint64_t kMaxSeconds = 86'400;  // a day: far from overflowing the picoseconds
constexpr const char* kLineForm =
    "a line is (SECONDS.FRACTION) INTERFACE ID#DATA: an ID of 3 hex digits (standard) or 8 (extended), up to 8 "
    "data bytes in hex, or ID#R and a DLC of 0-8 for a remote frame";

// "(1.25)" as picoseconds; none unless digits, a point and digits in brackets.
std::optional<board::Picoseconds> log_time(const std::string& text) {
  if (text.size() < 5 || text.front() != '(' || text.back() != ')') return std::nullopt;
  const std::string inner = text.substr(1, text.size() - 2);
  const std::size_t point = inner.find('.');
  if (point == std::string::npos || point == 0 || point + 1 == inner.size() || point > 10 ||
      inner.size() - point - 1 > kFractionDigits)
    return std::nullopt;
  board::Picoseconds seconds = 0, fraction = 0;
  for (std::size_t i = 0; i < inner.size(); ++i) {
    if (i == point) continue;
    if (inner[i] < '0' || inner[i] > '9') return std::nullopt;
    board::Picoseconds& part = i < point ? seconds : fraction;
    part = part * 10 + static_cast<board::Picoseconds>(inner[i] - '0');
  }
  if (seconds > kMaxSeconds) return std::nullopt;
  for (std::size_t digits = inner.size() - point - 1; digits < kFractionDigits; ++digits) fraction *= 10;
  return seconds * kPicosPerSecond + fraction;
}

// "123#DEADBEEF", "12345678#", "123#R2"; throws naming what is wrong.
board::CanFrame log_frame(const std::string& text) {
  const std::size_t hash = text.find('#');
  if (hash == std::string::npos) throw std::invalid_argument("'" + text + "' has no '#' between the ID and the data");
  const std::string id = text.substr(0, hash), data = text.substr(hash + 1);
  board::CanFrame frame;
  const auto value = parse_hex_count(id);
  if (!value || (id.size() != 3 && id.size() != 8))
    throw std::invalid_argument("'" + id + "' is no ID of 3 hex digits (standard) or 8 (extended)");
  frame.extended = id.size() == 8;
  if ((frame.extended && *value > 0x1FFF'FFFF) || (!frame.extended && *value > 0x7FF))
    throw std::invalid_argument("'" + id + "' is above the largest " +
                                (frame.extended ? std::string("extended ID, 1FFFFFFF") : "standard ID, 7FF"));
  frame.id = *value;
  if (!data.empty() && data[0] == '#')
    throw std::invalid_argument("'" + text + "' is a CAN FD frame, which bxCAN never carries");
  if (!data.empty() && (data[0] == 'R' || data[0] == 'r')) {
    frame.remote = true;
    if (data.size() > 2 || (data.size() == 2 && (data[1] < '0' || data[1] > '8')))
      throw std::invalid_argument("'" + data + "' is not R or R and a DLC of 0-8");
    frame.dlc = static_cast<std::uint8_t>(data.size() == 2 ? data[1] - '0' : 0);
    return frame;
  }
  const auto bytes = parse_hex_bytes(data);
  if (!bytes || bytes->size() > frame.data.size())
    throw std::invalid_argument("'" + data + "' is not up to 8 data bytes of 2 hex digits each");
  frame.dlc = static_cast<std::uint8_t>(bytes->size());
  std::copy(bytes->begin(), bytes->end(), frame.data.begin());
  return frame;
}

}  // namespace

std::string can_log_line(const board::CanFrame& frame, board::Picoseconds start) {
  const board::Picoseconds micros = start / board::kPicosPerMicro;
  char text[64];
  int n =
      std::snprintf(text, sizeof text, "(%010llu.%06llu) can0 ", static_cast<unsigned long long>(micros / 1'000'000),
                    static_cast<unsigned long long>(micros % 1'000'000));
  n += std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), frame.extended ? "%08X#" : "%03X#", frame.id);
  if (frame.remote) {
    if (frame.dlc != 0)
      std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), "R%u", std::min(frame.dlc, std::uint8_t{8}));
    else
      std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), "R");
    return text;
  }
  for (std::size_t i = 0; i < std::min<std::size_t>(frame.dlc, 8); ++i)
    n += std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), "%02X", frame.data[i]);
  return text;
}

std::vector<rig::TimedCanFrame> read_can_log(const std::string& option, const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error(option + " " + path + ": cannot be read: " + std::strerror(errno));
  std::vector<rig::TimedCanFrame> frames;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    const std::string where = option + " " + path + ": line " + std::to_string(number) + ": ";
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> fields;
    for (std::size_t at = 0; at < line.size();) {
      const std::size_t end = std::min(line.find(' ', at), line.size());
      if (end > at) fields.push_back(line.substr(at, end - at));
      at = end + 1;
    }
    if (fields.size() != 3) throw std::runtime_error(where + "'" + line + "' is not a candump log line; " + kLineForm);
    const auto time = log_time(fields[0]);
    if (!time)
      throw std::runtime_error(where + "'" + fields[0] + "' is no time of (SECONDS.FRACTION), up to " +
                               std::to_string(kMaxSeconds) + " s; " + kLineForm);
    if (!frames.empty() && *time < frames.back().time)
      throw std::runtime_error(where + "the time " + fields[0] + " is before the line's before it");
    try {
      frames.push_back({log_frame(fields[2]), *time});
    } catch (const std::invalid_argument& error) {
      throw std::runtime_error(where + error.what());  // it says which form the frame takes
    }
  }
  if (in.bad()) throw std::runtime_error(option + " " + path + ": cannot be read: " + std::strerror(errno));
  return frames;
}

}  // namespace vistrel::cli
