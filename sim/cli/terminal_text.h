// How much room UTF-8 text takes on a terminal: a column a character, two for
// the wide characters of East Asian scripts, and rows of the terminal's width.
#pragma once

#include <string>
#include <string_view>

namespace vistrel::cli {

int text_columns(std::string_view text);

// As many of text's first characters as fit in `columns`.
std::string cut_to_columns(std::string_view text, int columns);

// The rows `text`, lines ended by newlines, takes on a terminal `columns`
// wide: a line wider than it wraps.
int text_rows(std::string_view text, int columns);

// Each line of `text` wider than `columns` broken at its last space that
// fits, and so on, the rest indented by two; a line with no such space is
// left for the terminal to wrap.
std::string wrap_at_spaces(std::string_view text, int columns);

}  // namespace vistrel::cli
