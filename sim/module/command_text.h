// What a frame says as the driver call that sends it, the words the
// project's decoder for the logic analyzer program writes on its commands
// row: `draw_line x1=2 y1=60 x2=40 y2=34`, `print_string_16_xy x=0 y=0
// "text"`, and for a frame the module would refuse, what can be told of it
// (`brightness 01 02`, `code 55 01`). The live page notes its frames so.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vistrel::module {

struct CommandText {
  std::string name;  // the function alone, for a narrow view: "draw_line"
  std::string call;  // with its parameters, or the bytes it cannot name
};

// `bytes` as sent, the module address first; UTF-8 text.
CommandText command_text(const std::vector<std::uint8_t>& bytes);

}  // namespace vistrel::module
