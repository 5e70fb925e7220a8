// Google Benchmark's results as the table needs them: per benchmark the
// median over its repetitions (its one run when it has one), its counters
// and label. Each finished benchmark is also noted on standard error, so that
// a long bench shows where it is.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>

namespace vistrel::bench {

struct Measured {
  double seconds = 0;  // median host time of one run
  std::map<std::string, double> counters;
  std::string label;
  std::string error;  // set when the benchmark gave up

  double counter(const std::string& name) const;
};

class Results : public benchmark::BenchmarkReporter {
 public:
  bool ReportContext(const Context&) override { return true; }
  void ReportRuns(const std::vector<Run>& runs) override;

  // Null when the benchmark did not run.
  const Measured* find(const std::string& name) const;

 private:
  void keep(const Run& run);

  std::map<std::string, Measured> by_name_;
};

}  // namespace vistrel::bench
