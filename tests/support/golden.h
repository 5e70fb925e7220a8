// Golden pictures: a panel compared dot for dot with a stored PNG, one pixel a
// dot. A mismatch writes NAME.diff.png in the working directory: white where
// both are lit, red where only the golden picture is, green where only the
// panel is. VISTREL_UPDATE_GOLDEN=1 rewrites the golden picture instead.
#pragma once

#include <string>

#include "module/panel.h"

namespace vistrel::test {

void expect_golden(const module::Panel& panel, const std::string& name);

}  // namespace vistrel::test
