#include "serial_checks.h"

#include <algorithm>

#include "board/serial_source.h"
#include "link/printable.h"
#include "text_watch.h"

namespace vistrel::cli {

SerialChecks::SerialChecks(const std::vector<std::string>& expected, const std::vector<std::string>& forbidden,
                           std::function<void()> stop)
    : forbidden_(forbidden), stop_(std::move(stop)) {
  for (const std::string& text : expected) {
    unicode_text(text, "--expect-serial");
    expected_.push_back({text});
    keep_ = std::max(keep_, text.size());
  }
  for (const std::string& text : forbidden) {
    unicode_text(text, "--fail-serial");
    keep_ = std::max(keep_, text.size());
  }
}

// UTF-8 text matched byte for byte: a character's bytes never begin inside
// another's, so the texts match where their characters do.
void SerialChecks::serial_byte(int usart, std::uint8_t byte, board::Picoseconds time) {
  if (stopped()) return;
  ++sent_;
  ++sent_by_.at(static_cast<std::size_t>(usart));
  std::string& recent = recent_.at(static_cast<std::size_t>(usart));
  recent += static_cast<char>(byte);
  if (recent.size() > 2 * keep_) recent.erase(0, recent.size() - keep_);
  for (Watched& w : expected_)
    if (!w.sent && recent.ends_with(w.text)) w.sent = true;
  for (const std::string& text : forbidden_) {
    if (!recent.ends_with(text)) continue;
    forbidden_sent_ = Forbidden{text, usart, time};
    if (stop_) stop_();
    return;
  }
}

std::string SerialChecks::why_stopped() const {
  return "--fail-serial '" + forbidden_sent_->text + "' was sent on " +
         board::serial_source_name(forbidden_sent_->usart) + " at " + board::milliseconds_text(forbidden_sent_->time);
}

// "sent 'up'", or "last sent '...:11\x0D\x0Aup 00:00:12'": the newest bytes whole.
std::string SerialChecks::tail(std::size_t index) const {
  const std::string& recent = recent_[index];
  const std::size_t shown = std::min(recent.size(), kShownTail);
  const bool cut = sent_by_[index] > shown;
  return std::string(cut ? "last sent '..." : "sent '") + link::printable(recent.substr(recent.size() - shown), shown) +
         "'";
}

bool SerialChecks::hold(std::ostream& report) const {
  bool all = true;
  for (const Watched& w : expected_) {
    if (w.sent) continue;
    std::string last;
    for (std::size_t i = 0; i < recent_.size(); ++i)
      if (!recent_[i].empty()) last += " " + board::serial_source_name(static_cast<int>(i)) + " " + tail(i);
    report << "vistrel-sim: --expect-serial '" << w.text << "' was not sent; of the " << sent_ << " bytes sent,"
           << (last.empty() ? " none" : last) << '\n';
    all = false;
  }
  if (stopped()) {
    report << "vistrel-sim: " << why_stopped() << '\n';
    all = false;
  }
  return all;
}

}  // namespace vistrel::cli
