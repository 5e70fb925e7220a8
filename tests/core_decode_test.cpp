// The core's decoder on encodings whose meaning turns on one field: the
// same bits as a load, a memory hint or an UNPREDICTABLE stop.
#include <gtest/gtest.h>

#include <string>

#include "core/decoded.h"

namespace {

using namespace vistrel::core;

struct Encoding {
  const char* name;
  std::uint16_t first, second;
  Op op;
};

class Decode : public testing::TestWithParam<Encoding> {};

TEST_P(Decode, GivesTheManualsOperation) {
  const Encoding& e = GetParam();
  const Decoded d = decode(e.first, e.second);
  EXPECT_EQ(d.op, e.op) << (d.why ? d.why : "");
  if (e.op == Op::Unpredictable) {
    EXPECT_NE(d.why, nullptr);
  }
}

INSTANTIATE_TEST_SUITE_P(Core, Decode,
                         testing::Values(
                             // Rt == PC: a preload with a 12-bit or a subtracted 8-bit offset, but
                             // the unprivileged forms (P U W = 1 1 0) are no hint: BadReg(Rt)
                             Encoding{"PldPositiveOffset", 0xF897, 0xF04A, Op::Nop},     // pld [r7, #0x4A]
                             Encoding{"PldNegativeOffset", 0xF817, 0xFC4A, Op::Nop},     // pld [r7, #-0x4A]
                             Encoding{"LdrbtToPc", 0xF817, 0xFE4A, Op::Unpredictable},   // ldrbt pc, [r7, #0x4A]
                             Encoding{"LdrshtToPc", 0xF937, 0xFE02, Op::Unpredictable},  // ldrsht pc, [r7, #2]
                             Encoding{"LdrtToSp", 0xF850, 0xDE04, Op::Unpredictable},    // ldrt sp, [r0, #4]
                             Encoding{"StrtFromSp", 0xF840, 0xDE04, Op::Unpredictable},  // strt sp, [r0, #4]
                             Encoding{"Ldrt", 0xF850, 0x1E04, Op::Ldr},                  // ldrt r1, [r0, #4]
                             Encoding{"Strbt", 0xF800, 0x1E04, Op::Strb},
                             // the 32-bit hints: 10 (0) 0 (0) 000 hint, a (0) bit set UNPREDICTABLE
                             Encoding{"NopWide", 0xF3AF, 0x8000, Op::Nop},
                             Encoding{"NopWideBit11Set", 0xF3AF, 0x8800, Op::Unpredictable},
                             Encoding{"NopWideBit13Set", 0xF3AF, 0xA000, Op::Unpredictable},
                             // next to CPS, the A and R profiles' SETEND: undefined on this one
                             Encoding{"Setend", 0xB658, 0, Op::Undefined},
                             Encoding{"Cpsid", 0xB672, 0, Op::Cps}),  // strbt r1, [r0, #4]
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
