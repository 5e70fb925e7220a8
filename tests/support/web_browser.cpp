#include "web_browser.h"

#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <thread>

extern char** environ;

namespace vistrel::test {

namespace {

using namespace std::chrono_literals;

constexpr auto kStartBound = 30s;

// WebDriver's key for Enter.
constexpr const char* kEnterKey = "\xEE\x80\x87";

}  // namespace

HeadlessBrowser::HeadlessBrowser(int width, int height) {
  char name[] = "/tmp/vistrel-chromedriver-XXXXXX";
  const int fd = mkstemp(name);
  if (fd >= 0) ::close(fd);
  log_ = name;
  char profile[] = "/tmp/vistrel-chromium-XXXXXX";
  if (mkdtemp(profile)) profile_ = profile;
  const std::string line = "exec chromedriver --port=0 > " + log_ + " 2>&1";
  const char* argv[] = {"/bin/sh", "-c", line.c_str(), nullptr};
  if (posix_spawn(&pid_, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = -1;
  const std::regex started("was started successfully on port ([0-9]+)");
  const auto deadline = std::chrono::steady_clock::now() + kStartBound;
  while (pid_ > 0 && port_ == 0 && std::chrono::steady_clock::now() < deadline) {
    std::ifstream file(log_);
    const std::string text{std::istreambuf_iterator<char>(file), {}};
    std::smatch match;
    if (std::regex_search(text, match, started)) port_ = std::stoi(match[1]);
    std::this_thread::sleep_for(10ms);
  }
  if (port_ == 0) {
    failure_ = "chromedriver did not start";
    return;
  }
  const nlohmann::json options = {
      {"binary", "/usr/bin/chromium"},
      {"args",
       {"--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run", "--user-data-dir=" + profile_,
        "--window-size=" + std::to_string(width) + "," + std::to_string(height)}}};
  const nlohmann::json answer =
      call("POST", "/session", {{"capabilities", {{"alwaysMatch", {{"goog:chromeOptions", options}}}}}});
  if (answer.contains("sessionId") && answer["sessionId"].is_string()) {
    session_ = answer["sessionId"];
  } else {
    failure_ = "no browser session: " + answer.dump();
  }
}

HeadlessBrowser::~HeadlessBrowser() {
  if (!session_.empty()) call("DELETE", "/session/" + session_);
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  std::remove(log_.c_str());
  std::error_code ignored;
  if (!profile_.empty()) std::filesystem::remove_all(profile_, ignored);
}

nlohmann::json HeadlessBrowser::call(const std::string& method, const std::string& path, const nlohmann::json& body) {
  httplib::Client client("127.0.0.1", port_);
  client.set_read_timeout(60);
  const std::string text = body.is_null() ? "{}" : body.dump();
  const httplib::Result result = method == "POST"     ? client.Post(path.c_str(), text, "application/json")
                                 : method == "DELETE" ? client.Delete(path.c_str())
                                                      : client.Get(path.c_str());
  if (!result) return {{"error", "no answer from chromedriver"}};
  const nlohmann::json answer = nlohmann::json::parse(result->body, nullptr, false);
  // every answer is {"value": ...}, an error's value naming it
  return answer.is_object() && answer.contains("value") ? answer["value"] : nlohmann::json{{"error", result->body}};
}

void HeadlessBrowser::open(const std::string& url) { call("POST", "/session/" + session_ + "/url", {{"url", url}}); }

nlohmann::json HeadlessBrowser::run(const std::string& script) {
  return call("POST", "/session/" + session_ + "/execute/sync",
              {{"script", script}, {"args", nlohmann::json::array()}});
}

std::string HeadlessBrowser::element(const std::string& css) {
  const nlohmann::json found =
      call("POST", "/session/" + session_ + "/element", {{"using", "css selector"}, {"value", css}});
  for (const auto& [key, value] : found.items())
    if (key.starts_with("element-")) return value;
  return "";
}

void HeadlessBrowser::click(const std::string& css) {
  call("POST", "/session/" + session_ + "/element/" + element(css) + "/click");
}

void HeadlessBrowser::type(const std::string& css, const std::string& text) {
  std::string keys;
  for (const char c : text) keys += c == '\n' ? std::string(kEnterKey) : std::string(1, c);
  call("POST", "/session/" + session_ + "/element/" + element(css) + "/value", {{"text", keys}});
}

std::string HeadlessBrowser::screenshot() {
  const nlohmann::json shot = call("GET", "/session/" + session_ + "/screenshot");
  return shot.is_string() ? decode_base64(shot.get<std::string>()) : std::string();
}

std::string decode_base64(const std::string& text) {
  std::string bytes;
  unsigned bits = 0;
  int count = 0;
  for (const char c : text) {
    int value = -1;
    if (c >= 'A' && c <= 'Z') value = c - 'A';
    if (c >= 'a' && c <= 'z') value = c - 'a' + 26;
    if (c >= '0' && c <= '9') value = c - '0' + 52;
    if (c == '+') value = 62;
    if (c == '/') value = 63;
    if (value < 0) continue;  // padding and line breaks
    bits = (bits << 6) | static_cast<unsigned>(value);
    count += 6;
    if (count >= 8) {
      count -= 8;
      bytes.push_back(static_cast<char>((bits >> count) & 0xFF));
    }
  }
  return bytes;
}

}  // namespace vistrel::test
