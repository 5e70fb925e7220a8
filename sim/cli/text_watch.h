// Watches the characters the module draws, in the order drawn, for texts
// given on the command line: texts that must be drawn somewhere in the run,
// and texts whose drawing fails it at once.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "module/text_sink.h"

namespace vistrel::cli {

// The characters of a UTF-8 text given with `option`; throws
// std::runtime_error naming the option for one that is empty or not UTF-8.
std::u32string unicode_text(const std::string& utf8, const char* option);

class TextWatch : public module::TextSink {
 public:
  // Texts in UTF-8; throws std::runtime_error for one that is empty or not
  // UTF-8, naming its option.
  TextWatch(const std::vector<std::string>& expected, const std::vector<std::string>& forbidden);

  void drawn(char32_t character) override;

  // The expected texts not drawn, as given.
  std::vector<std::string> missing() const;
  // The first forbidden text drawn, as given; null while none is.
  const std::string* forbidden_drawn() const { return forbidden_drawn_; }
  // The characters drawn, and the last few of them in UTF-8, for messages.
  std::size_t count() const { return count_; }
  std::string last_drawn() const;

 private:
  struct Watched {
    std::string given;
    std::u32string text;
    bool drawn = false;
  };

  std::vector<Watched> expected_, forbidden_;
  const std::string* forbidden_drawn_ = nullptr;
  std::u32string recent_;  // the last characters drawn: at least as many as the longest text
  std::size_t keep_ = 0;
  std::size_t count_ = 0;
};

}  // namespace vistrel::cli
