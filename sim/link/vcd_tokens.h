// The tokens of a value change dump: blank-separated words, read from memory
// or from a file a buffer at a time, each with the line it stands on; and how
// the reader reads numbers from them.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "file_reader.h"
#include "printable.h"
#include "vcd_reader.h"

namespace vistrel::link::vcd {

enum class Number { Ok, NotDigits, TooLarge };

// Eight digits at once, the first at the lowest address; false when one of the
// eight bytes is no digit. Each step halves the count of numbers in the word:
// eight of one digit, four of two, two of four, one of eight.
inline bool eight_digits(const char* text, std::uint64_t& value) {
  static_assert(std::endian::native == std::endian::little);
  std::uint64_t word;
  std::memcpy(&word, text, sizeof word);
  const std::uint64_t digits = word - 0x3030303030303030;
  if (((word + 0x4646464646464646) | digits) & 0x8080808080808080) return false;  // a byte below '0' or above '9'
  const std::uint64_t pairs = digits * 10 + (digits >> 8);
  const std::uint64_t kLow = 0x000000FF000000FF;
  value = ((pairs & kLow) * (100 + (1'000'000ull << 32)) + ((pairs >> 16) & kLow) * (1 + (10'000ull << 32))) >> 32;
  return true;
}

// Decimal digits only: no sign, no blanks; TooLarge past 64 bits. Inline:
// the body reads one for every time stamp.
inline Number parse_number(std::string_view text, std::uint64_t& value) {
  if (text.empty()) return Number::NotDigits;
  const std::size_t always_fit = std::min<std::size_t>(text.size(), 19);  // 19 digits are below 2^64
  std::uint64_t number = 0;
  std::size_t i = 0;
  for (std::uint64_t eight = 0; i + 8 <= always_fit; i += 8) {
    if (!eight_digits(text.data() + i, eight)) return Number::NotDigits;
    number = number * 100'000'000 + eight;
  }
  bool too_large = false;
  for (; i < text.size(); ++i) {
    const unsigned digit = static_cast<unsigned char>(text[i]) - unsigned{'0'};
    if (digit > 9) return Number::NotDigits;
    if (i < always_fit)
      number = number * 10 + digit;
    else
      too_large |= __builtin_mul_overflow(number, 10, &number) || __builtin_add_overflow(number, digit, &number);
  }
  value = number;
  return too_large ? Number::TooLarge : Number::Ok;
}

inline constexpr std::array<bool, 256> kBlank = [] {
  std::array<bool, 256> blank{};
  for (const unsigned char c : {' ', '\t', '\n', '\r', '\v', '\f'}) blank[c] = true;
  return blank;
}();

// Splits the input into tokens, counting lines. A token is a view into the
// input, valid up to the next call of next(); one longer than kVcdMaxToken is
// an error, from memory as from a file.
class Tokenizer {
 public:
  // `name` stands for the input in messages; `file` is none for input in memory.
  Tokenizer(std::string_view bytes, const std::string& name, FileReader* file)
      : name_(name), file_(file), pos_(bytes.data()), end_(bytes.data() + bytes.size()) {}

  // Inlined into the loops that read the body: a call per token costs more
  // than finding most tokens does.
  [[gnu::always_inline]] std::optional<std::string_view> next() {
    skip_blanks();
    if (pos_ == end_) return std::nullopt;
    token_line_ = line_;
    const char* start = pos_;
    pos_ = word_end(pos_, end_);
    while (pos_ == end_ && more(start)) pos_ = word_end(pos_, end_);
    const std::string_view token(start, pos_ - start);
    if (token.size() > kVcdMaxToken) fail(too_long(token));
    return token;
  }
  std::uint64_t line() const { return token_line_; }  // the line of the last token

  [[noreturn]] void fail(const std::string& why) const { fail_at(token_line_, why); }
  [[noreturn]] void fail_at(std::uint64_t line, const std::string& why) const;

 private:
  // The loops work on locals: a store through a char pointer could change any member.
  void skip_blanks() {
    for (;;) {
      const char* p = pos_;
      std::uint64_t newlines = 0;
      for (; p != end_ && kBlank[static_cast<unsigned char>(*p)]; ++p) newlines += *p == '\n';
      pos_ = p;
      line_ += newlines;
      if (p != end_ || !more(pos_)) return;
    }
  }
  // Eight bytes at a time while eight remain: blanks are below 0x21, so the
  // first byte below 0x21 ends the token unless it is some other control byte.
  static const char* word_end(const char* p, const char* end) {
    static_assert(std::endian::native == std::endian::little);
    constexpr std::uint64_t kOnes = 0x0101010101010101, kHighBits = 0x8080808080808080;
    while (end - p >= 8) {
      std::uint64_t bytes;
      std::memcpy(&bytes, p, sizeof bytes);
      const std::uint64_t below = (bytes - kOnes * 0x21) & ~bytes & kHighBits;  // the lowest flag is exact
      if (below == 0) {
        p += 8;
        continue;
      }
      p += std::countr_zero(below) / 8;
      if (kBlank[static_cast<unsigned char>(*p)]) return p;
      ++p;
    }
    while (p != end && !kBlank[static_cast<unsigned char>(*p)]) ++p;
    return p;
  }
  // Reads on in a file, keeping the bytes from `kept` on; false at the end.
  bool more(const char*& kept);
  static std::string too_long(std::string_view token);

  const std::string& name_;
  FileReader* file_;
  const char* pos_;
  const char* end_;
  std::uint64_t line_ = 1;  // the line at pos_
  std::uint64_t token_line_ = 1;
};

// Calls `each` with every token of a section up to its $end. The section's
// keyword and line name it when the input ends first.
template <typename Each>
void read_section(Tokenizer& tokens, std::string_view keyword, Each each) {
  const std::string what = printable(keyword);
  const std::uint64_t line = tokens.line();
  for (auto token = tokens.next(); token != "$end"; token = tokens.next()) {
    if (!token) tokens.fail_at(line, "file ends inside " + what);
    each(*token);
  }
}

inline void skip_section(Tokenizer& tokens, std::string_view keyword) {
  read_section(tokens, keyword, [](std::string_view) {});
}

}  // namespace vistrel::link::vcd
