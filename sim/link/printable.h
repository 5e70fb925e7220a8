// How the capture readers show bytes from a file in their messages: printable
// ASCII as it is, anything else as \xHH, cut short.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vistrel::link {

inline constexpr std::size_t kQuoted = 32;     // characters of a token a message shows
inline constexpr std::size_t kShownName = 80;  // characters of a signal's or file's name a message shows

// `text` as printable ASCII, other bytes as \xHH, cut after `limit` characters.
std::string printable(std::string_view text, std::size_t limit = kQuoted);
std::string quote(std::string_view token);  // 'printable(token)'

}  // namespace vistrel::link
