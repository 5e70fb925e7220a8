// The debugger's TCP connection: a listening socket on one address and port,
// and the one connection it accepts.
#pragma once

#include <string>
#include <string_view>

namespace vistrel::gdb {

class Connection {
 public:
  Connection() = default;
  explicit Connection(int fd) : fd_(fd) {}
  ~Connection();
  Connection(Connection&& other) noexcept;
  Connection& operator=(Connection&& other) noexcept;

  bool open() const { return fd_ >= 0; }
  // Waits up to `timeout_ms` (-1: for ever) for bytes and appends what has
  // arrived to `out`. The connection closes when the peer has closed it.
  void receive(std::string& out, int timeout_ms);
  // The connection closes when the peer does not take the bytes in time.
  void send(std::string_view bytes);
  void close();

 private:
  int fd_ = -1;
};

class Listener {
 public:
  // Listens on `address` (numeric or a host name) at `port`, 0 for any free
  // one; throws naming both when it cannot.
  Listener(const std::string& address, int port);
  ~Listener();
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  int port() const { return port_; }
  // "address:port", an IPv6 address in brackets: "[::1]:3333".
  std::string where() const;
  // Whether the address bound reaches beyond this machine (0.0.0.0, ::, a
  // network interface's): whoever reaches it can drive the board.
  bool beyond_loopback() const { return beyond_loopback_; }
  // Waits up to `timeout_ms` (-1: for ever) for a debugger to connect; the
  // connection is closed when none did.
  Connection accept(int timeout_ms);
  void close();

 private:
  std::string address_;
  int port_ = 0;
  int fd_ = -1;
  bool beyond_loopback_ = false;
};

}  // namespace vistrel::gdb
