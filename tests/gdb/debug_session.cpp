#include "gdb/debug_session.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <utility>

namespace vistrel::test {

namespace {

// Only a reply that never comes waits this long.
constexpr int kQuietMs = 20'000;

std::string quoted(const std::string& text) {
  std::string out = "'";
  for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string checksum_hex(const std::string& body) {
  unsigned sum = 0;
  for (const char c : body) sum += static_cast<unsigned char>(c);
  char hex[3];
  std::snprintf(hex, sizeof hex, "%02x", sum & 0xFF);
  return hex;
}

}  // namespace

std::string run_gdb(int port, const std::vector<std::string>& commands, const GdbSetting& setting) {
  // a loaded machine may answer a packet later than GDB's default of two seconds
  std::string line = setting.environment + " timeout 300 gdb-multiarch -nx -batch -ex 'set remotetimeout 30' -ex " +
                     quoted("target remote :" + std::to_string(port));
  for (const std::string& command : commands) line += " -ex " + quoted(command);
  line += " " + quoted(setting.image) + " 2>&1";
  std::string output;
  FILE* pipe = popen(line.c_str(), "r");
  if (!pipe) return output;
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, got);
  pclose(pipe);
  return output;
}

std::string build_debug_image(const std::string& directory, std::string& failure) {
  const std::string line = "'" VISTREL_CMAKE "' --preset firmware-debug -S '" VISTREL_SOURCE_DIR "' -B '" + directory +
                           "' > /dev/null 2>&1 && '" VISTREL_CMAKE "' --build '" + directory +
                           "' --target Vistrel -j 4 2>&1";
  FILE* pipe = popen(line.c_str(), "r");
  if (!pipe) return "";
  std::string output;
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, got);
  if (pclose(pipe) != 0) {
    failure = output;
    return "";
  }
  return directory + "/Vistrel.elf";
}

RawClient::RawClient(int port) {
  fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) close();
}

RawClient::~RawClient() { close(); }

void RawClient::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void RawClient::send(const std::string& bytes) {
  if (fd_ >= 0) ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

std::string RawClient::packet(const std::string& body) { return "$" + body + "#" + checksum_hex(body); }

bool RawClient::fill() {
  pollfd entry{fd_, POLLIN, 0};
  if (fd_ < 0 || ::poll(&entry, 1, kQuietMs) <= 0) return false;
  char chunk[4096];
  const ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
  if (got <= 0) return false;
  buffered_.append(chunk, static_cast<std::size_t>(got));
  return true;
}

std::string RawClient::receive(std::size_t bytes) {
  while (buffered_.size() < bytes && fill()) {
  }
  return std::exchange(buffered_, {});
}

std::string RawClient::reply() {
  for (;;) {
    const std::size_t start = buffered_.find('$');
    const std::size_t hash = buffered_.find('#', start);
    if (start != std::string::npos && hash != std::string::npos && buffered_.size() >= hash + 3) {
      const std::string body = buffered_.substr(start + 1, hash - start - 1);
      buffered_.erase(0, hash + 3);
      if (body.empty() || body[0] != 'O' || body == "OK") return body;
      for (std::size_t i = 1; i + 1 < body.size(); i += 2)
        console_ += static_cast<char>(std::stoi(body.substr(i, 2), nullptr, 16));
    } else if (!fill()) {
      return "<nothing>";
    }
  }
}

}  // namespace vistrel::test
