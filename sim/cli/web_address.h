// The address --web listens on: "8080", "0.0.0.0:8080", "[::1]:0".
#pragma once

#include <string>
#include <utility>

namespace vistrel::cli {

// The address (127.0.0.1 when none is given) and the port, 0 to 65535;
// throws std::invalid_argument saying what is wrong.
std::pair<std::string, int> parse_web_address(const std::string& text);

}  // namespace vistrel::cli
