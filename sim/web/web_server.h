// The page and its JSON API over HTTP, served on threads of its own while
// the run goes on: GET /, /api/state, /api/events (the state as server-sent
// events), /api/panel.png (?scale=N, or ?form=dots: one pixel a dot, as golden
// pictures are), /api/pins, /api/link.vcd; POST /api/parts/ID,
// /api/serial/PORT, /api/run. A bad request is answered 4xx with a message
// in JSON; the run never sees it. See docs/web.md.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "session.h"

namespace httplib {
class Server;
}

namespace vistrel::web {

class WebServer {
 public:
  // Listens on `address`:`port`, a free port for 0; throws
  // std::runtime_error naming the address when it cannot.
  WebServer(const std::string& address, int port);
  ~WebServer();
  WebServer(const WebServer&) = delete;
  WebServer& operator=(const WebServer&) = delete;

  Session& session() { return session_; }
  int port() const { return port_; }
  // "http://127.0.0.1:8080/"
  std::string where() const;
  // Whether others than this machine may reach it.
  bool beyond_loopback() const;

 private:
  void add_routes();

  Session session_;
  std::unique_ptr<httplib::Server> http_;
  std::string address_;
  int port_ = 0;
  std::atomic<int> streams_ = 0;  // the event streams open
  std::thread thread_;
};

}  // namespace vistrel::web
