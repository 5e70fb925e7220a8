// --profile, --coverage and --stack-report: a call tree on the board for the
// whole run, and the files and reports made from it once the run is over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "board/board.h"
#include "output_file.h"
#include "profile/call_tree.h"
#include "profile/line_table.h"

namespace vistrel::cli {

struct ProfileSettings {
  std::string callgrind;  // --profile FILE; empty: none
  std::size_t top = 0;    // --profile-top N: that many functions in the report; 0: none
  std::string coverage;   // --coverage FILE; empty: none
  bool stack_report = false;
  std::uint32_t stack_margin = 0;  // --stack-margin BYTES, which asks for the report too
  bool wanted() const { return !callgrind.empty() || top != 0 || !coverage.empty() || stack_report; }
};

class ProfileOutputs {
 public:
  // Opens the files among `outputs`, and watches the board from now on when
  // anything is asked for.
  ProfileOutputs(const ProfileSettings& settings, board::Board& board, Outputs& outputs);
  ~ProfileOutputs();
  ProfileOutputs(const ProfileOutputs&) = delete;
  ProfileOutputs& operator=(const ProfileOutputs&) = delete;

  // Writes the files and adds the reports; false when a stack came within
  // its margin, a failed check.
  bool finish(std::ostream& report);

 private:
  const ProfileSettings& settings_;
  board::Board& board_;
  std::uint32_t initial_sp_ = 0;
  std::unique_ptr<profile::CallTree> tree_;
  std::optional<profile::LineTable> lines_;
  OutputFile* callgrind_ = nullptr;
  OutputFile* coverage_ = nullptr;
};

}  // namespace vistrel::cli
