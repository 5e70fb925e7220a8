// Debian's headless Chromium driven through chromium-driver's WebDriver
// protocol, for the tests of the live page as a person uses it.
#pragma once

#include <sys/types.h>

#include <nlohmann/json.hpp>
#include <string>

namespace vistrel::test {

class HeadlessBrowser {
 public:
  // Starts chromedriver and a session of headless Chromium in a window of
  // `width` × `height`; `ready()` says whether both came up, `failure()` why not.
  HeadlessBrowser(int width, int height);
  ~HeadlessBrowser();
  HeadlessBrowser(const HeadlessBrowser&) = delete;
  HeadlessBrowser& operator=(const HeadlessBrowser&) = delete;

  bool ready() const { return !session_.empty(); }
  const std::string& failure() const { return failure_; }

  void open(const std::string& url);
  // Runs `script` in the page, a function's body; what it returns.
  nlohmann::json run(const std::string& script);
  // Clicks the element `css` selects, as a mouse does: pressed, then released.
  void click(const std::string& css);
  // Types `text` into the element `css` selects; "\n" presses Enter.
  void type(const std::string& css, const std::string& text);
  // The window as a PNG file's bytes.
  std::string screenshot();

 private:
  nlohmann::json call(const std::string& method, const std::string& path, const nlohmann::json& body = {});
  std::string element(const std::string& css);

  pid_t pid_ = -1;
  int port_ = 0;
  std::string log_;
  std::string profile_;  // the browser's own directory, removed at the end
  std::string session_;
  std::string failure_;
};

std::string decode_base64(const std::string& text);

}  // namespace vistrel::test
