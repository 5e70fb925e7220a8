// The files a command writes, and the check that none of them is a file the
// command reads.
#pragma once

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace vistrel::cli {

// An output goes to a temporary file beside its target and is renamed over
// the target by commit(), once the command has written all of it. Destroyed
// uncommitted (the command failed), or discarded, it removes the temporary
// and leaves the target as it was; so does SIGINT or SIGTERM, which then ends
// the process as the signal would. A target that exists and is not a regular
// file, such as /dev/null or a pipe, is written directly.
class OutputFile {
 public:
  explicit OutputFile(const std::string& path);
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  std::ostream& stream() { return out_; }
  // Closes the file and throws, naming it, when any of it failed to write.
  void finish();
  // Renames the finished temporary over the target.
  void commit();
  void discard();  // not wanted after all: commit() leaves the target alone
  void remove_target();  // not wanted, and neither is the target: commit() removes it
  bool discarded() const { return discarded_; }

 private:
  void remove_temporary();

  std::string path_;       // as the command line gives it, for errors
  std::string target_;     // the file replaced: the path, or where its link leads
  std::string temporary_;  // empty when the target is written directly
  std::ofstream out_;
  bool committed_ = false;
  bool discarded_ = false;
  bool removes_target_ = false;
};

// The outputs of one command: each is opened (and so checked) when it is
// added, before the command's work starts, and all are put in place together
// once the command has written them: when any of them failed to write, even
// one written directly such as /dev/full, none is.
class Outputs {
 public:
  OutputFile& add(const std::string& path);
  void commit();

 private:
  std::vector<std::unique_ptr<OutputFile>> files_;
};

// An output given by `option`, which an error about the file names.
OutputFile& named_output(Outputs& outputs, const std::string& option, const std::string& path);

// A file on the command line and what it is there: "the image", "--vcd".
struct CommandFile {
  std::string role;
  std::string path;  // empty: not given
};

// Throws, naming both, when an output is one of the inputs (the same file by
// any path or link) or two outputs are one file. Files that do not exist yet
// are compared by their resolved paths; outputs that are not regular files
// (/dev/null) may be shared.
void refuse_overwriting(const std::vector<CommandFile>& inputs, const std::vector<CommandFile>& outputs);

}  // namespace vistrel::cli
