#include "profile_outputs.h"

#include <stdexcept>

#include "profile/callgrind_file.h"
#include "profile/lcov_file.h"
#include "profile/stack_report.h"
#include "profile/top_functions.h"

namespace vistrel::cli {

namespace {

// Whether the image has a function with code of its own, as its symbols give it.
bool has_functions(const profile::FunctionTable& functions) {
  for (std::size_t f = 0; f < functions.size(); ++f)
    if (functions[static_cast<int>(f)].end > functions[static_cast<int>(f)].start) return true;
  return false;
}

}  // namespace

ProfileOutputs::ProfileOutputs(const ProfileSettings& settings, board::Board& board, Outputs& outputs)
    : settings_(settings), board_(board) {
  if (!settings.wanted()) return;
  if (!settings.callgrind.empty()) callgrind_ = &named_output(outputs, "--profile", settings.callgrind);
  if (!settings.coverage.empty()) coverage_ = &named_output(outputs, "--coverage", settings.coverage);
  if (callgrind_ || coverage_) lines_ = profile::LineTable::load(board.image().path());
  initial_sp_ = board.read_word(board::Board::kFlashBase);
  tree_ = std::make_unique<profile::CallTree>(board.image(), board.flash(), initial_sp_,
                                              [&board](int number) { return board.exception_name(number); });
  if (coverage_ && lines_->empty() && !has_functions(tree_->functions()))
    throw std::runtime_error("--coverage " + settings.coverage + ": " + board.image().path() +
                             " has neither a line table nor a function symbol (stripped): there is nothing to list");
  board.set_execution_observer(tree_.get());
}

ProfileOutputs::~ProfileOutputs() {
  if (tree_) board_.set_execution_observer(nullptr);
}

bool ProfileOutputs::finish(std::ostream& report) {
  if (!tree_) return true;
  const std::string& image = board_.image().path();
  if (callgrind_) profile::write_callgrind(callgrind_->stream(), *tree_, *lines_, image);
  if (coverage_) {
    if (lines_->empty())
      report << "vistrel-sim: " << image
             << " has no line table (built without -g): --coverage lists its functions alone\n";
    profile::write_lcov(coverage_->stream(), *tree_, *lines_, image);
  }
  if (settings_.top != 0) profile::report_top_functions(*tree_, settings_.top, report);
  if (!settings_.stack_report) return true;
  return profile::report_stacks(profile::stack_uses(*tree_, board_.image(), initial_sp_), settings_.stack_margin,
                                report);
}

}  // namespace vistrel::cli
