#include "web_server.h"

#include <arpa/inet.h>
#include <httplib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "page_files.h"
#include "view/image_files.h"
#include "view/panel_png.h"

namespace vistrel::web {

namespace {

using nlohmann::json;

constexpr auto kAnswerWithin = std::chrono::milliseconds(2000);
constexpr std::size_t kMaxBody = std::size_t{64} * 1024;
// Each event stream holds one of the server's threads for as long as it is
// open; beyond these a page is told to poll /api/state.
constexpr int kMaxStreams = 4;
constexpr int kMaxScale = 16;

// The message may quote the request's bytes, which need not be UTF-8.
void refuse(httplib::Response& res, int status, const std::string& message) {
  res.status = status;
  res.set_content(json{{"error", message}}.dump(-1, ' ', false, json::error_handler_t::replace), "application/json");
}

// The body as a JSON object, or an answer of 400 and none.
std::optional<json> body_object(const httplib::Request& req, httplib::Response& res) {
  json body = json::parse(req.body, nullptr, false);
  if (body.is_discarded() || !body.is_object()) {
    refuse(res, 400, "the body is not a JSON object");
    return std::nullopt;
  }
  return body;
}

void answer(httplib::Response& res, const std::string& error) {
  if (error.empty()) {
    res.set_content(R"({"ok":true})", "application/json");
  } else {
    refuse(res, error.starts_with("busy:") ? 503 : 400, error);
  }
}

bool loopback_address(const std::string& address) {
  if (address == "localhost") return true;
  in_addr v4{};
  if (inet_pton(AF_INET, address.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  return inet_pton(AF_INET6, address.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

}  // namespace

WebServer::WebServer(const std::string& address, int port)
    : http_(std::make_unique<httplib::Server>()), address_(address) {
  http_->set_payload_max_length(kMaxBody);
  http_->set_keep_alive_timeout(2);
  http_->set_read_timeout(5);
  add_routes();
  if (port == 0) {
    port_ = http_->bind_to_any_port(address);
  } else if (http_->bind_to_port(address, port)) {
    port_ = port;
  }
  if (port_ <= 0)
    throw std::runtime_error("--web " + address + ":" + std::to_string(port) + ": cannot listen there (" +
                             std::strerror(errno) + ")");
  thread_ = std::thread([this] { http_->listen_after_bind(); });
}

WebServer::~WebServer() {
  http_->stop();
  if (thread_.joinable()) thread_.join();
}

std::string WebServer::where() const {
  const bool v6 = address_.find(':') != std::string::npos;
  return "http://" + (v6 ? "[" + address_ + "]" : address_) + ":" + std::to_string(port_) + "/";
}

bool WebServer::beyond_loopback() const { return !loopback_address(address_); }

void WebServer::add_routes() {
  for (const PageFile& file : page_files())
    http_->Get(std::string(file.path), [&file](const httplib::Request&, httplib::Response& res) {
      res.set_content(file.body.data(), file.body.size(), (std::string(file.type) + "; charset=utf-8").c_str());
    });
  http_->Get("/api/state", [this](const httplib::Request&, httplib::Response& res) {
    res.set_content(session_.state(), "application/json");
  });
  http_->Get("/api/events", [this](const httplib::Request&, httplib::Response& res) {
    if (++streams_ > kMaxStreams) {
      --streams_;
      refuse(res, 503, "too many event streams open: poll /api/state");
      return;
    }
    res.set_header("Cache-Control", "no-cache");
    res.set_chunked_content_provider(
        "text/event-stream",
        [this, version = std::uint64_t{0}](std::size_t, httplib::DataSink& sink) mutable {
          // a comment a quarter of a second finds a closed connection soon; the state once it changed
          const auto state = session_.newer_state(version, std::chrono::milliseconds(250));
          const std::string event = state ? "data: " + *state + "\n\n" : std::string(":\n\n");
          if (!sink.is_writable() || !sink.write(event.data(), event.size())) return false;
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
          return true;
        },
        [this](bool) { --streams_; });
  });
  http_->Get("/api/panel.png", [this](const httplib::Request& req, httplib::Response& res) {
    int scale = 4;
    if (req.has_param("scale")) {
      const std::string text = req.get_param_value("scale");
      char* end = nullptr;
      const long value = std::strtol(text.c_str(), &end, 10);
      if (text.empty() || *end != '\0' || value < 1 || value > kMaxScale)
        return refuse(res, 400, "scale=" + text + ": a whole number from 1 to " + std::to_string(kMaxScale));
      scale = static_cast<int>(value);
    }
    const bool dots = req.has_param("form") && req.get_param_value("form") == "dots";
    if (req.has_param("form") && !dots) return refuse(res, 400, "form=" + req.get_param_value("form") + ": only dots");
    const Snapshot shown = session_.snapshot();
    std::ostringstream png;
    view::write_png(png, "the panel",
                    dots ? view::render_dots(shown.panel) : view::render_panel(shown.panel, shown.brightness, scale));
    res.set_header("Cache-Control", "no-store");
    res.set_content(png.str(), "image/png");
  });
  http_->Get("/api/pins", [this](const httplib::Request&, httplib::Response& res) {
    const Snapshot shown = session_.snapshot();
    json pins = shown.pins.json(shown.now);
    pins["frames"] = shown.frames.json();
    res.set_content(pins.dump(-1, ' ', false, json::error_handler_t::replace), "application/json");
  });
  http_->Get(R"(/api/parts/([^/]+)/memory)", [this](const httplib::Request& req, httplib::Response& res) {
    const std::string id = req.matches[1];
    const Snapshot shown = session_.snapshot();
    const auto memory = shown.memories.find(id);
    if (memory == shown.memories.end()) return refuse(res, 404, "no part with a memory has the id " + id);
    const std::vector<std::uint8_t>& bytes = *memory->second.bytes;
    std::string hex;
    hex.reserve(2 * bytes.size());
    for (const std::uint8_t byte : bytes) {
      hex += "0123456789ABCDEF"[byte >> 4];
      hex += "0123456789ABCDEF"[byte & 0xF];
    }
    res.set_header("Cache-Control", "no-store");
    res.set_content(json{{"id", id}, {"bytes", bytes.size()}, {"changes", memory->second.changes}, {"hex", hex}}.dump(),
                    "application/json");
  });
  http_->Get("/api/link.vcd", [this](const httplib::Request&, httplib::Response& res) {
    const Snapshot shown = session_.snapshot();
    std::ostringstream vcd;
    shown.pins.write_vcd(vcd, shown.now);
    res.set_header("Content-Disposition", "attachment; filename=\"link.vcd\"");
    res.set_content(vcd.str(), "text/plain");
  });
  http_->Post(R"(/api/parts/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) {
    const auto body = body_object(req, res);
    if (!body) return;
    Request request;
    request.kind = Request::Kind::Part;
    request.name = req.matches[1];
    if (!body->contains("control") || !(*body)["control"].is_string())
      return refuse(res, 400, "part " + request.name + ": the body names no \"control\" (a string)");
    if (!body->contains("value") || !(*body)["value"].is_number())
      return refuse(res, 400, "part " + request.name + ": the body has no \"value\" (a number)");
    request.control = (*body)["control"];
    request.value = (*body)["value"];
    // a request that comes as the program starts waits for the run's first state
    std::uint64_t none_yet = 0;
    const std::optional<std::string> state = session_.newer_state(none_yet, kAnswerWithin);
    if (!state) return refuse(res, 503, "the board has not started yet");
    const json parts = json::parse(*state, nullptr, false);
    const bool known = parts.is_object() && std::any_of(parts["parts"].begin(), parts["parts"].end(),
                                                        [&](const json& p) { return p["id"] == request.name; });
    if (!known) return refuse(res, 404, "no part has the id " + request.name);
    answer(res, session_.submit(std::move(request), kAnswerWithin));
  });
  http_->Post(R"(/api/serial/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) {
    const std::string port = req.matches[1];
    if (port != "1" && port != "2" && port != "3")
      return refuse(res, 404, "serial port " + port + ": the ports are USART 1, 2 and 3");
    const auto body = body_object(req, res);
    if (!body) return;
    if (!body->contains("text") || !(*body)["text"].is_string())
      return refuse(res, 400, "serial port " + port + ": the body has no \"text\" (a string)");
    Request request;
    request.kind = Request::Kind::Serial;
    request.port = port[0] - '0';
    request.text = (*body)["text"];
    answer(res, session_.submit(std::move(request), kAnswerWithin));
  });
  http_->Post("/api/run", [this](const httplib::Request& req, httplib::Response& res) {
    const auto body = body_object(req, res);
    if (!body) return;
    Request request;  // of the run
    if (body->contains("speed")) {
      const json& speed = (*body)["speed"];
      if (speed == "max") {
        request.value = 0;
      } else if (speed.is_number() && speed.get<double>() > 0 && speed.get<double>() <= 1000) {
        request.value = speed;
      } else {
        return refuse(res, 400, "speed: a number above 0 and up to 1000, or \"max\"");
      }
      request.name = "speed";
    } else {
      const json action = body->value("action", json());
      const char* actions[] = {"pause", "resume", "step", "restart"};
      if (!action.is_string() ||
          std::find(std::begin(actions), std::end(actions), action.get<std::string>()) == std::end(actions))
        return refuse(res, 400, "the body's \"action\" is pause, resume, step or restart, or it gives a \"speed\"");
      request.name = action;
    }
    answer(res, session_.submit(std::move(request), kAnswerWithin));
  });
  http_->set_error_handler([](const httplib::Request& req, httplib::Response& res) {
    if (res.body.empty()) refuse(res, res.status, req.method + " " + req.path + ": no such page or request");
  });
  http_->set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr error) {
    std::string what = "the request failed";
    try {
      std::rethrow_exception(std::move(error));
    } catch (const std::exception& e) {
      what = e.what();
    } catch (...) {
    }
    refuse(res, 500, what);
  });
}

}  // namespace vistrel::web
