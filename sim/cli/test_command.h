// `vistrel-sim test`: each scenario its own `vistrel-sim run`, as many at
// once as asked, a line of verdict and emulated time for each in the order
// given, and a JUnit report.
#pragma once

#include <string>
#include <vector>

#include "scenario/scenario_suite.h"

namespace vistrel::cli {

struct TestSettings {
  std::vector<std::string> scenarios;  // files and directories
  std::string image;                   // empty: the board file's firmware
  std::string board;                   // empty: none given
  std::string junit;                   // empty: no report
  unsigned jobs = 0;                   // runs at once; 0: one a core
  bool exact = false;                  // each run with --exact: every instruction executed
  scenario::Shard shard;
};

// The arguments of the run of one scenario, after the program's name.
std::vector<std::string> scenario_run_arguments(const TestSettings& settings, const std::string& image,
                                                const std::string& scenario);

// 0 when every scenario passed; else 2 when one could not be run (a bad
// image, a board file that would not load), 1 when the firmware faulted,
// 4 when a step failed.
int test_command(const TestSettings& settings);

}  // namespace vistrel::cli
