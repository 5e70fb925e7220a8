#include "web_address.h"

#include <stdexcept>

namespace vistrel::cli {

std::pair<std::string, int> parse_web_address(const std::string& text) {
  const std::size_t colon = text.rfind(':');
  std::string address = colon == std::string::npos ? "127.0.0.1" : text.substr(0, colon);
  const std::string port = colon == std::string::npos ? text : text.substr(colon + 1);
  if (address.size() >= 2 && address.front() == '[' && address.back() == ']')
    address = address.substr(1, address.size() - 2);
  if (address.empty()) throw std::invalid_argument(text + ": no address before the colon");
  if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos ||
      std::stoi(port) > 65535)
    throw std::invalid_argument(text + ": the port is a whole number from 0 to 65535");
  return {address, std::stoi(port)};
}

}  // namespace vistrel::cli
