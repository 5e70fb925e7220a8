// The code points of the two-byte GB2312 characters, made when the tools are
// built through the C library's converter, so that no run loads it.
#pragma once

#include <cstdint>

namespace vistrel::module {

inline constexpr int kGb2312Cells = 94;  // the bytes 0xA1 to 0xFE, of each half of a pair

// By (first - 0xA1) * kGb2312Cells + (second - 0xA1) of the pair; 0 where the
// pair is no character.
extern const char32_t kGb2312CodePoints[kGb2312Cells * kGb2312Cells];

}  // namespace vistrel::module
