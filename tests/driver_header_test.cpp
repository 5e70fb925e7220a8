// The driver's header in a host build: it compiles, and its types are the
// ones the target has, so code built on both formats and overloads them alike.
#include <gtest/gtest.h>

#include <type_traits>

#include "Vistrel.h"

namespace vistrel::test {
namespace {

TEST(DriverHeader, TypesAreTheTargetsInAHostBuild) {
  EXPECT_TRUE((std::is_same_v<U8, unsigned char>));
  EXPECT_TRUE((std::is_same_v<U16, unsigned int>));
  EXPECT_TRUE((std::is_same_v<U32, unsigned long>));
}

}  // namespace
}  // namespace vistrel::test
