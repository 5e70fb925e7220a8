// The characters the module draws, in the order drawn, as a scenario's text
// steps look at them: each text found is taken, so the next step looks only
// after it. It sits in front of the module's text sink, which sees every
// character as before.
#pragma once

#include <deque>
#include <functional>
#include <string>

#include "module/module.h"

namespace vistrel::scenario {

class DrawnText : public module::TextSink {
 public:
  // `drawn` is told of every character, once it is kept.
  DrawnText(module::Module& module, std::function<void()> drawn);
  ~DrawnText() override { module_.set_text_sink(next_); }
  DrawnText(const DrawnText&) = delete;
  DrawnText& operator=(const DrawnText&) = delete;

  void drawn(char32_t character) override;
  // The frame that drew the characters since the last call has ended: the
  // next character begins another text.
  void text_ended();

  // Whether `utf8` was drawn since the text last taken; one found is taken.
  bool take(const std::string& utf8);
  // "the last texts drawn: 'Clock', '00:00:01' (3 times)", each text a
  // frame drew quoted once, with how often when more than once, the most
  // recently drawn last; or that none was.
  std::string last_drawn() const;

 private:
  struct Recent {
    std::u32string text;  // as far as kept
    int times = 1;
  };
  static void keep(std::deque<Recent>& recent, const std::u32string& text);

  module::Module& module_;
  module::TextSink* next_;
  std::function<void()> drawn_;
  std::u32string unread_;
  std::deque<Recent> recent_;  // the last texts ended, each once, the most recently drawn last
  std::u32string drawing_;     // the text a frame is drawing
  bool ended_ = true;          // that frame has ended
};

}  // namespace vistrel::scenario
