// A voltage put on an analog input from outside: one level, or levels that
// take over one after another at given times.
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

  // A level from `step`'s time on, after every step given so far.
  void add(Step step) { steps_.push_back(step); }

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
