#include "serial_watch.h"

#include "link/printable.h"
#include "scenario.h"

namespace vistrel::scenario {

namespace {

// What a source sent that no step has taken is kept up to this, the newest.
constexpr std::size_t kKeptUnread = 1 << 16;
constexpr std::size_t kKeptRecent = 256;

void keep_last(std::string& bytes, std::size_t most) {
  if (bytes.size() > 2 * most) bytes.erase(0, bytes.size() - most);
}

}  // namespace

void SerialWatch::serial_byte(int source, std::uint8_t byte, board::Picoseconds) {
  const auto index = static_cast<std::size_t>(source);
  unread_.at(index) += static_cast<char>(byte);
  recent_.at(index) += static_cast<char>(byte);
  keep_last(unread_[index], kKeptUnread);
  keep_last(recent_[index], kKeptRecent);
  last_source_ = source;
  sent_();
}

bool SerialWatch::take(const std::string& text, int source) {
  for (std::size_t index = 0; index < unread_.size(); ++index) {
    if (source != kAnySource && static_cast<std::size_t>(source) != index) continue;
    const std::size_t at = unread_[index].find(text);
    if (at == std::string::npos) continue;
    unread_[index].erase(0, at + text.size());
    return true;
  }
  return false;
}

std::string SerialWatch::last_line(int source) const {
  const int shown = source == kAnySource ? last_source_ : source;
  if (shown < 0 || recent_.at(static_cast<std::size_t>(shown)).empty())
    return source == kAnySource ? "nothing was sent" : "nothing was sent on " + board::serial_source_name(source);
  std::string line = recent_[static_cast<std::size_t>(shown)];
  const bool unfinished = line.back() != '\n' && line.back() != '\r';
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  const std::size_t start = line.find_last_of("\r\n");
  if (start != std::string::npos) line.erase(0, start + 1);
  return "the last line sent on " + board::serial_source_name(shown) + ": " + link::quote(line) +
         (unfinished ? " (unfinished)" : "");
}

}  // namespace vistrel::scenario
