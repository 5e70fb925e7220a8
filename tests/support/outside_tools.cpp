#include "support/outside_tools.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "support/command.h"

namespace vistrel::test {

std::string missing_tool(const std::string& program) {
  if (std::find(std::begin(kOutsideTools), std::end(kOutsideTools), program) == std::end(kOutsideTools))
    ADD_FAILURE() << program << " is not in kOutsideTools (tests/support/outside_tools.h): add it there";
  if (run_shell("command -v '" + program + "' > /dev/null").status == 0) return {};
  return program + " is not installed: scripts/install-deps.sh test";
}

bool under_ci() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && *ci != '\0';
}

}  // namespace vistrel::test
