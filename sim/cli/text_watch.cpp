#include "text_watch.h"

#include <iconv.h>

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "link/printable.h"

namespace vistrel::cli {

namespace {

constexpr std::size_t kShownDrawn = 40;  // characters drawn a message shows

// Bytes from one encoding to another through the C library's converter;
// none when they are not text in `from`.
std::optional<std::string> convert(const char* to, const char* from, const std::string& bytes) {
  const iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error(std::string("iconv: no converter from ") + from);
  std::string out(bytes.size() * 4 + 4, '\0');
  char* in_ptr = const_cast<char*>(bytes.data());
  char* out_ptr = out.data();
  std::size_t in_left = bytes.size(), out_left = out.size();
  const bool ok = iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left) != static_cast<std::size_t>(-1) && in_left == 0;
  iconv_close(cd);
  if (!ok) return std::nullopt;
  out.resize(out.size() - out_left);
  return out;
}

}  // namespace

std::u32string unicode_text(const std::string& utf8, const char* option) {
  const std::optional<std::string> utf32 = convert("UTF-32LE", "UTF-8", utf8);
  if (!utf32) throw std::runtime_error(std::string(option) + " " + link::quote(utf8) + ": not UTF-8 text");
  if (utf32->empty()) throw std::runtime_error(std::string(option) + " '': no character to look for");
  std::u32string text;
  for (std::size_t i = 0; i + 4 <= utf32->size(); i += 4) {
    const auto byte = [&](std::size_t k) { return static_cast<char32_t>(static_cast<unsigned char>((*utf32)[i + k])); };
    text += static_cast<char32_t>(byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24);
  }
  return text;
}

TextWatch::TextWatch(const std::vector<std::string>& expected, const std::vector<std::string>& forbidden) {
  for (const std::string& text : expected) expected_.push_back({text, unicode_text(text, "--expect-text")});
  for (const std::string& text : forbidden) forbidden_.push_back({text, unicode_text(text, "--fail-text")});
  keep_ = kShownDrawn;
  for (const auto* watched : {&expected_, &forbidden_})
    for (const Watched& w : *watched) keep_ = std::max(keep_, w.text.size());
}

void TextWatch::drawn(char32_t character) {
  ++count_;
  recent_ += character;
  if (recent_.size() > 2 * keep_) recent_.erase(0, recent_.size() - keep_);
  for (Watched& w : expected_)
    if (!w.drawn && recent_.ends_with(w.text)) w.drawn = true;
  for (Watched& w : forbidden_)
    if (!forbidden_drawn_ && recent_.ends_with(w.text)) forbidden_drawn_ = &w.given;
}

std::vector<std::string> TextWatch::missing() const {
  std::vector<std::string> texts;
  for (const Watched& w : expected_)
    if (!w.drawn) texts.push_back(w.given);
  return texts;
}

std::string TextWatch::last_drawn() const {
  const std::u32string last = recent_.substr(recent_.size() - std::min(recent_.size(), kShownDrawn));
  std::string utf32;
  for (const char32_t c : last)
    for (int shift = 0; shift < 32; shift += 8) utf32 += static_cast<char>((c >> shift) & 0xFF);
  return convert("UTF-8", "UTF-32LE", utf32).value_or("?");
}

}  // namespace vistrel::cli
