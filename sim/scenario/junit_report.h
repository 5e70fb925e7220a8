// The results of `vistrel-sim test` as JUnit XML, the report CI servers read:
// one test suite, a test case per scenario with its emulated time in
// seconds, and each failure's message.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace vistrel::scenario {

struct CaseResult {
  enum class Verdict { Passed, Failed, Error };  // Error: the scenario could not be run to a verdict
  std::string name;                              // the scenario's name
  std::string file;                              // its file
  Verdict verdict = Verdict::Passed;
  std::optional<double> seconds;  // emulated time at its end, when known
  std::string message;            // why it failed
  std::string errors;             // what its run wrote on standard error
};

void write_junit(std::ostream& out, const std::string& suite, const std::vector<CaseResult>& cases);

}  // namespace vistrel::scenario
