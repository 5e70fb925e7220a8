/*
 * Holds the Tokenizer's rarer paths: raising errors, and refilling the window when a token or a
 * run of blanks reaches its end.
 */
#include "vcd_tokens.h"

namespace vistrel::link::vcd {

static_assert(kVcdMaxToken <= kMaxKept);

void Tokenizer::fail_at(std::uint64_t line, const std::string& why) const {
  throw VcdError(name_ + ":" + std::to_string(line) + ": " + why);
}

bool Tokenizer::more(const char*& kept) {
  if (!file_) return false;
  const std::string_view unread(kept, end_ - kept);
  if (unread.size() > kVcdMaxToken) fail(too_long(unread));
  const std::string_view window = file_->refill(unread);
  // The kept bytes may have moved, so all pointers are rebuilt from the new window.
  pos_ = window.data() + (pos_ - kept);
  kept = window.data();
  end_ = window.data() + window.size();
  return window.size() > unread.size();
}

std::string Tokenizer::too_long(std::string_view token) {
  return "token " + quote(token) + " is longer than " + std::to_string(kVcdMaxToken) + " bytes";
}

}  // namespace vistrel::link::vcd
