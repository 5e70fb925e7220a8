// What the web tests drive: `vistrel-sim run ... --web 0` as a child process,
// and requests to its page and JSON API.
#pragma once

#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "module/panel.h"
#include "sim_run.h"

namespace vistrel::test {

struct WebAnswer {
  int status = 0;  // 0: no answer
  std::string body;
};

// vistrel-sim serving its page on a free port.
class SimOnTheWeb : public SimRun {
 public:
  // `web`: what --web is given; the page is reached on 127.0.0.1 whatever the address.
  explicit SimOnTheWeb(const std::string& arguments, const std::string& web = "0");

  int port() const { return port_; }  // 0: the server did not come up
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

  WebAnswer get(const std::string& path) const;
  WebAnswer post(const std::string& path, const std::string& body) const;
  nlohmann::json state() const;
  // The state the first event of GET /api/events carries, the client
  // hanging up after it; not an object when the stream is refused.
  nlohmann::json first_event() const;
  // The panel as the page shows it, in the golden pictures' form.
  module::Panel panel() const;
  // Whether `holds` came true of the state within `bound` of host time.
  bool wait_for(const std::function<bool(const nlohmann::json&)>& holds,
                std::chrono::milliseconds bound = std::chrono::seconds(20)) const;

 private:
  int port_ = 0;
};

// Whether the serial text USART `port` sent holds `text`.
bool serial_holds(const nlohmann::json& state, const std::string& port, const std::string& text);

}  // namespace vistrel::test
