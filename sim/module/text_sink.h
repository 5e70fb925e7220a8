// Sees each character the module draws, in the order drawn: its Unicode code
// point (GB2312 pairs as the character they decode to), or kBoxCharacter for
// a byte or pair drawn as a box.
#pragma once

namespace vistrel::module {

inline constexpr char32_t kBoxCharacter = U'\uFFFD';

class TextSink {
 public:
  virtual ~TextSink() = default;
  virtual void drawn(char32_t character) = 0;
};

}  // namespace vistrel::module
