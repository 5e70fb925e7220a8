// `vistrel-sim test`: each scenario its own `vistrel-sim run`, as many at
// once as asked, with the run options given after --, a line of verdict and
// emulated time for each in the order given, and a JUnit report.
#pragma once

#include <string>
#include <vector>

#include "run_command.h"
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
  std::vector<std::string> run_options;  // after --: each run's, as `run` takes them
};

// Throws std::runtime_error for a run option that has no place in a run of
// `test`: one that names what `test` gives each run (the image, the board
// file, the scenario), stops the run, serves a debugger, a page or a
// terminal, writes a file every run would write, or reads standard input.
// `given` names the options of `run` the run options set, "image" for an
// image; `run` is what they set.
void check_run_options(const std::vector<std::string>& given, const RunSettings& run);

// The arguments of the run of one scenario, after the program's name: the
// run options last.
std::vector<std::string> scenario_run_arguments(const TestSettings& settings, const std::string& image,
                                                const std::string& scenario);

// 0 when every scenario passed; else 2 when one could not be run (a bad
// image, a board file that would not load), 1 when the firmware faulted,
// 4 when a step failed.
int test_command(const TestSettings& settings);

}  // namespace vistrel::cli
