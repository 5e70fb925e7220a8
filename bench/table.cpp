#include "table.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>

namespace vistrel::bench {

namespace {

constexpr std::size_t kColumns = 5;
using Cells = std::array<const std::string*, kColumns>;

Cells cells(const Row& row) { return {&row.what, &row.measured, &row.reference, &row.result, &row.note}; }

// Width on a terminal: UTF-8 continuation bytes take no column.
std::size_t columns(const std::string& text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace

void Table::section(std::string title) { lines_.push_back({true, Row{std::move(title), {}, {}, {}, {}}}); }

void Table::add(Row row) { lines_.push_back({false, std::move(row)}); }

void Table::print(std::ostream& out) const {
  const Row header{"what", "measured", "against", "result", "note"};
  std::array<std::size_t, kColumns> width{};
  auto widen = [&](const Row& row) {
    const Cells c = cells(row);
    for (std::size_t i = 0; i < kColumns; ++i) width[i] = std::max(width[i], columns(*c[i]));
  };
  widen(header);
  for (const Line& line : lines_)
    if (!line.title) widen(line.row);

  auto print_row = [&](const Row& row) {
    const Cells c = cells(row);
    std::string text;
    for (std::size_t i = 0; i < kColumns; ++i) {
      text += *c[i];
      if (i + 1 < kColumns) text += std::string(width[i] - columns(*c[i]) + 2, ' ');
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    out << text << '\n';
  };
  print_row(header);
  print_row(Row{std::string(width[0], '-'), std::string(width[1], '-'), std::string(width[2], '-'),
                std::string(width[3], '-'), std::string(width[4], '-')});
  for (const Line& line : lines_) {
    if (line.title)
      out << line.row.what << '\n';
    else
      print_row(line.row);
  }
}

std::string format(const char* pattern, ...) {
  va_list args;
  va_start(args, pattern);
  char text[512];
  std::vsnprintf(text, sizeof text, pattern, args);
  va_end(args);
  return text;
}

}  // namespace vistrel::bench
