#include "terminal_text.h"

namespace vistrel::cli {

namespace {

// The character at `at` and its bytes; a byte that begins none counts as one.
char32_t character_at(std::string_view text, std::size_t at, std::size_t& length) {
  const auto lead = static_cast<unsigned char>(text[at]);
  length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  if (at + length > text.size()) length = 1;
  if (length == 1) return lead;
  char32_t code = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) code = (code << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
  return code;
}

// Hangul, CJK and the full-width forms: two columns.
int columns_of(char32_t code) {
  const bool wide = (code >= 0x1100 && code <= 0x115F) || (code >= 0x2E80 && code <= 0xA4CF) ||
                    (code >= 0xAC00 && code <= 0xD7A3) || (code >= 0xF900 && code <= 0xFAFF) ||
                    (code >= 0xFF00 && code <= 0xFF60) || (code >= 0xFFE0 && code <= 0xFFE6);
  return wide ? 2 : 1;
}

}  // namespace

int text_columns(std::string_view text) {
  int columns = 0;
  for (std::size_t at = 0, length = 0; at < text.size(); at += length)
    columns += columns_of(character_at(text, at, length));
  return columns;
}

std::string cut_to_columns(std::string_view text, int columns) {
  int used = 0;
  std::size_t at = 0;
  for (std::size_t length = 0; at < text.size(); at += length) {
    used += columns_of(character_at(text, at, length));
    if (used > columns) break;
  }
  return std::string(text.substr(0, at));
}

int text_rows(std::string_view text, int columns) {
  int rows = 0;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const int width = text_columns(text.substr(start, end - start));
    rows += columns > 0 && width > columns ? (width + columns - 1) / columns : 1;
    start = end + 1;
  }
  return rows;
}

std::string wrap_at_spaces(std::string_view text, int columns) {
  std::string wrapped;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    for (int indent = 0; text_columns(line) + indent > columns;) {
      // a space just past the room is a break too: what is before it fits
      const std::size_t space = cut_to_columns(line, columns - indent + 1).rfind(' ');
      if (space == std::string::npos || space == 0) break;
      wrapped.append(line.substr(0, space)).append("\n  ");
      line.remove_prefix(space + 1);
      indent = 2;
    }
    wrapped.append(line);
    if (end < text.size()) wrapped += '\n';
    start = end + 1;
  }
  return wrapped;
}

}  // namespace vistrel::cli
