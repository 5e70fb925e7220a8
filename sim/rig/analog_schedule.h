// A voltage put on an analog input from outside: one level, or levels that
// take over one after another at given times, more of them set as the run
// goes on.
#pragma once

#include <utility>
#include <vector>

#include "board/board.h"

namespace vistrel::rig {

class AnalogSchedule : public board::AnalogSource {
 public:
  // Each step: from its time on, its volts. Before the first step, 0 V.
  using Step = std::pair<board::Picoseconds, double>;
  explicit AnalogSchedule(std::vector<Step> steps) : steps_(std::move(steps)) {}

  // `volts` from `from` on, in place of any level set for then or later.
  void set(board::Picoseconds from, double volts) {
    while (!steps_.empty() && steps_.back().first >= from) steps_.pop_back();
    steps_.emplace_back(from, volts);
  }

  double volts(board::Picoseconds now) override {
    double value = 0;
    for (const Step& step : steps_)
      if (step.first <= now) value = step.second;
    return value;
  }

 private:
  std::vector<Step> steps_;
};

}  // namespace vistrel::rig
