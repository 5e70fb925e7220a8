/*
 * Wraps TCP sockets for the server: a Listener binds one address and hands out a Connection for
 * each client it accepts. Each object owns its descriptor, with -1 meaning none, and closes it
 * when destroyed. A Connection reports no errors: it closes itself when the peer is gone, and
 * callers check whether it is still open. The Listener throws when it cannot bind or accept.
 * Waiting goes through poll, so the timeouts apply to blocking descriptors too.
 */
#include "socket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace vistrel::gdb {

namespace {

// A peer that takes no bytes for this long has gone.
constexpr int kSendTimeoutMs = 10'000;

bool loopback(const sockaddr_storage& bound) {
  if (bound.ss_family == AF_INET)
    return (ntohl(reinterpret_cast<const sockaddr_in&>(bound).sin_addr.s_addr) >> 24) == 127;
  const in6_addr& address = reinterpret_cast<const sockaddr_in6&>(bound).sin6_addr;
  return IN6_IS_ADDR_LOOPBACK(&address) ||
         (IN6_IS_ADDR_V4MAPPED(&address) && address.s6_addr[12] == 127);  // ::ffff:127.x.y.z
}

// A negative timeout waits without limit, and a signal starts the wait again. A hang-up also
// counts as ready, so the following recv or send finds out about it.
bool wait_for(int fd, short events, int timeout_ms) {
  pollfd entry{fd, events, 0};
  int ready;
  do {
    ready = ::poll(&entry, 1, timeout_ms);
  } while (ready < 0 && errno == EINTR);
  return ready > 0;
}

}  // namespace

Connection::~Connection() { close(); }

// The source is left at -1, so its destructor does not close the descriptor that has moved here.
Connection::Connection(Connection&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
  // Without this test, assigning an object to itself would close its own connection.
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

void Connection::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void Connection::receive(std::string& out, int timeout_ms) {
  if (fd_ < 0 || !wait_for(fd_, POLLIN, timeout_ms)) return;
  char buffer[4096];
  const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
  if (got > 0) {
    out.append(buffer, static_cast<std::size_t>(got));
  } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
    close();
  }
}

// Loops until everything is sent, as one call may take only part of it; the time limit applies to
// each wait, not to the whole. On a closed connection it does nothing, so replies made while the
// run goes on alone are dropped.
void Connection::send(std::string_view bytes) {
  while (fd_ >= 0 && !bytes.empty()) {
    if (!wait_for(fd_, POLLOUT, kSendTimeoutMs)) {
      close();
      return;
    }
    // MSG_NOSIGNAL turns a broken connection into an error instead of a SIGPIPE that would end the
    // process; MSG_DONTWAIT leaves the waiting to the poll above.
    const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    } else if (errno != EINTR && errno != EAGAIN) {
      close();
    }
  }
}

Listener::Listener(const std::string& address, int port) : address_(address) {
  const std::string where = address + ":" + std::to_string(port);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* found = nullptr;
  if (const int err = ::getaddrinfo(address.c_str(), std::to_string(port).c_str(), &hints, &found); err != 0)
    throw std::runtime_error("GDB server: cannot listen on " + where + ": " + gai_strerror(err));
  std::string error = "no address";
  // A name may resolve to several addresses; the first that can be bound and listened on is used.
  for (addrinfo* candidate = found; candidate && fd_ < 0; candidate = candidate->ai_next) {
    fd_ = ::socket(candidate->ai_family, candidate->ai_socktype, candidate->ai_protocol);
    if (fd_ < 0) continue;
    const int on = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(fd_, candidate->ai_addr, candidate->ai_addrlen) == 0 && ::listen(fd_, 1) == 0) break;
    // Taken before the close, which could overwrite errno.
    error = std::strerror(errno);
    ::close(fd_);
    fd_ = -1;
  }
  ::freeaddrinfo(found);
  if (fd_ < 0) throw std::runtime_error("GDB server: cannot listen on " + where + ": " + error);
  // Port 0 lets the system choose, so the real port is read back from the socket.
  sockaddr_storage bound{};
  socklen_t size = sizeof bound;
  ::getsockname(fd_, reinterpret_cast<sockaddr*>(&bound), &size);
  port_ = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                            : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
  beyond_loopback_ = !loopback(bound);
}

std::string Listener::where() const {
  // An IPv6 address contains colons itself, so brackets set it apart from the port.
  const bool ipv6 = address_.find(':') != std::string::npos;
  return (ipv6 ? "[" + address_ + "]" : address_) + ":" + std::to_string(port_);
}

Listener::~Listener() { close(); }

void Listener::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

Connection Listener::accept(int timeout_ms) {
  while (fd_ >= 0) {
    if (!wait_for(fd_, POLLIN, timeout_ms)) return Connection();
    const int fd = ::accept(fd_, nullptr, nullptr);
    if (fd < 0) {
      // The client may give up between the poll and the accept; that is no fault of the listener,
      // so it waits for the next.
      if (errno == EINTR || errno == ECONNABORTED) continue;
      throw std::runtime_error("GDB server: " + where() + ": " + std::strerror(errno));
    }
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);  // replies are small and awaited
    return Connection(fd);
  }
  return Connection();
}

}  // namespace vistrel::gdb
