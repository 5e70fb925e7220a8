#include "drawn_text.h"

#include <algorithm>
#include <utility>

#include "cli/text_watch.h"

namespace vistrel::scenario {

namespace {

constexpr std::size_t kKeptUnread = 1 << 16;
constexpr std::size_t kKeptRecent = 40;  // characters of a text a message shows
constexpr std::size_t kKeptTexts = 3;    // texts a message shows

std::string utf8(const std::u32string& text) {
  std::string bytes;
  for (const char32_t c : text) {
    if (c < 0x80) {
      bytes += static_cast<char>(c);
      continue;
    }
    static constexpr char32_t kLead[] = {0xC0, 0xE0, 0xF0};
    const int more = c < 0x800 ? 1 : c < 0x10000 ? 2 : 3;
    bytes += static_cast<char>(kLead[more - 1] | (c >> (6 * more)));
    for (int k = more - 1; k >= 0; --k) bytes += static_cast<char>(0x80 | ((c >> (6 * k)) & 0x3F));
  }
  return bytes;
}

}  // namespace

DrawnText::DrawnText(module::Module& module, std::function<void()> drawn)
    : module_(module), next_(module.text_sink()), drawn_(std::move(drawn)) {
  module_.set_text_sink(this);
}

void DrawnText::drawn(char32_t character) {
  if (next_) next_->drawn(character);
  unread_ += character;
  if (std::exchange(ended_, false)) drawing_.clear();
  drawing_ += character;
  if (unread_.size() > 2 * kKeptUnread) unread_.erase(0, unread_.size() - kKeptUnread);
  if (drawing_.size() > kKeptRecent) drawing_.erase(0, drawing_.size() - kKeptRecent);
  drawn_();
}

void DrawnText::text_ended() {
  if (!std::exchange(ended_, true)) keep(recent_, drawing_);
}

// `text` drawn once more: its earlier drawing, if kept, moves to the end.
void DrawnText::keep(std::deque<Recent>& recent, const std::u32string& text) {
  int times = 1;
  const auto earlier = std::find_if(recent.begin(), recent.end(), [&text](const Recent& r) { return r.text == text; });
  if (earlier != recent.end()) {
    times += earlier->times;
    recent.erase(earlier);
  }
  recent.push_back({text, times});
  if (recent.size() > kKeptTexts) recent.pop_front();
}

bool DrawnText::take(const std::string& text) {
  const std::u32string characters = cli::unicode_text(text, "the text");
  const std::size_t at = unread_.find(characters);
  if (at == std::u32string::npos) return false;
  unread_.erase(0, at + characters.size());
  return true;
}

std::string DrawnText::last_drawn() const {
  std::deque<Recent> recent = recent_;
  if (!ended_) keep(recent, drawing_);  // a frame cut short by the failure: its text so far
  if (recent.empty()) return "nothing was drawn";
  std::string texts;
  for (const Recent& r : recent) {
    texts += (texts.empty() ? "'" : ", '") + utf8(r.text) + "'";
    if (r.times > 1) texts += " (" + std::to_string(r.times) + " times)";
  }
  return (recent.size() == 1 ? "the last text drawn: " : "the last texts drawn: ") + texts;
}

}  // namespace vistrel::scenario
