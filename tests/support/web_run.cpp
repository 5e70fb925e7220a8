#include "web_run.h"

#include <httplib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <thread>

#include "view/image_files.h"
#include "view/panel_png.h"

namespace vistrel::test {

namespace {

using namespace std::chrono_literals;

WebAnswer answer_of(const httplib::Result& result) {
  if (!result) return {};
  return {result->status, result->body};
}

}  // namespace

SimOnTheWeb::SimOnTheWeb(const std::string& arguments, const std::string& web)
    : SimRun(arguments + " --web " + web), port_(port_after(kWebSays)) {}

WebAnswer SimOnTheWeb::get(const std::string& path) const {
  httplib::Client client("127.0.0.1", port_);
  return answer_of(client.Get(path.c_str()));
}

WebAnswer SimOnTheWeb::post(const std::string& path, const std::string& body) const {
  httplib::Client client("127.0.0.1", port_);
  return answer_of(client.Post(path.c_str(), body, "application/json"));
}

nlohmann::json SimOnTheWeb::state() const {
  const WebAnswer answer = get("/api/state");
  return answer.status == 200 ? nlohmann::json::parse(answer.body, nullptr, false) : nlohmann::json();
}

nlohmann::json SimOnTheWeb::first_event() const {
  httplib::Client client("127.0.0.1", port_);
  std::string event;
  client.Get("/api/events", [&](const char* data, std::size_t length) {
    event.append(data, length);
    return event.find("\n\n") == std::string::npos;
  });
  const std::string data = "data: ";
  if (event.rfind(data, 0) != 0) return {};
  return nlohmann::json::parse(event.substr(data.size(), event.find("\n\n") - data.size()), nullptr, false);
}

module::Panel SimOnTheWeb::panel() const {
  const WebAnswer answer = get("/api/panel.png?form=dots");
  char name[] = "/tmp/vistrel-web-panel-XXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0) return {};
  ::close(fd);
  std::ofstream(name, std::ios::binary) << answer.body;
  const module::Panel panel = view::panel_from_dots(view::read_png(name));
  std::remove(name);
  return panel;
}

bool SimOnTheWeb::wait_for(const std::function<bool(const nlohmann::json&)>& holds,
                           std::chrono::milliseconds bound) const {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (std::chrono::steady_clock::now() < deadline) {
    const nlohmann::json now = state();
    if (now.is_object() && holds(now)) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

bool serial_holds(const nlohmann::json& state, const std::string& port, const std::string& text) {
  return state["serial"].contains(port) && state["serial"][port].get<std::string>().find(text) != std::string::npos;
}

}  // namespace vistrel::test
