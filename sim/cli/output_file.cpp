#include "output_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>

namespace vistrel::cli {

namespace fs = std::filesystem;

namespace {

std::runtime_error cannot_write(const std::string& path, const std::string& why) {
  return std::runtime_error(path + ": cannot write the file: " + why);
}

// Where a chain of links from `path` ends, there or not: the file an output
// replaces, so that the links stay.
fs::path link_target(fs::path path) {
  std::error_code error;
  for (int hops = 0; hops < 40 && fs::is_symlink(path, error); ++hops) {
    const fs::path next = fs::read_symlink(path, error);
    if (error) break;
    path = next.is_absolute() ? next : path.parent_path() / next;
  }
  return path;
}

// The temporaries not yet put in place, for a signal that ends the process
// to remove; the handler may only read them and unlink.
constexpr std::size_t kMaxTemporaries = 32;
std::array<std::atomic<const char*>, kMaxTemporaries> g_temporaries{};

extern "C" void remove_temporaries_and_end(int signal) {
  for (std::atomic<const char*>& slot : g_temporaries)
    if (const char* path = slot.exchange(nullptr)) ::unlink(path);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

void remove_temporaries_on_signals() {
  static const bool installed = [] {
    struct sigaction action {};
    action.sa_handler = remove_temporaries_and_end;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM}) ::sigaction(signal, &action, nullptr);
    return true;
  }();
  (void)installed;
}

// SIGINT and SIGTERM wait while a temporary is made and noted, so that none
// is made that the handler does not know of.
class SignalsHeld {
 public:
  SignalsHeld() {
    remove_temporaries_on_signals();
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGINT);
    sigaddset(&held, SIGTERM);
    ::pthread_sigmask(SIG_BLOCK, &held, &before_);
  }
  ~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t before_{};
};

void keep_temporary(const std::string& path) {
  remove_temporaries_on_signals();
  for (std::atomic<const char*>& slot : g_temporaries) {
    const char* empty = nullptr;
    if (slot.compare_exchange_strong(empty, path.c_str())) return;
  }
  throw std::runtime_error(path + ": more outputs than a command writes");
}

void forget_temporary(const std::string& path) noexcept {
  for (std::atomic<const char*>& slot : g_temporaries) {
    const char* kept = path.c_str();
    if (slot.compare_exchange_strong(kept, nullptr)) return;
  }
}

mode_t new_file_mode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

OutputFile::OutputFile(const std::string& path) : path_(path), target_(path) {
  struct stat existing {};
  const bool exists = ::stat(path.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) throw cannot_write(path, "it is a directory");
  if (exists && !S_ISREG(existing.st_mode)) {
    out_.open(path, std::ios::binary);
    if (!out_) throw cannot_write(path, std::strerror(errno));
    return;
  }
  const fs::path target = link_target(path);
  target_ = target.string();
  std::string pattern = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
  const SignalsHeld held;
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) throw cannot_write(path, std::strerror(errno));
  const bool chmod_failed = ::fchmod(fd, exists ? existing.st_mode & 0777 : new_file_mode()) != 0;
  const int error = errno;
  ::close(fd);
  temporary_ = pattern;
  // no destructor runs for an output that fails here: its temporary goes now
  try {
    keep_temporary(temporary_);
  } catch (...) {
    std::remove(temporary_.c_str());
    throw;
  }
  if (!chmod_failed) out_.open(temporary_, std::ios::binary | std::ios::trunc);
  if (!out_) {
    remove_temporary();
    throw cannot_write(path, std::strerror(chmod_failed ? error : errno));
  }
}

OutputFile::~OutputFile() {
  if (!committed_) remove_temporary();
}

void OutputFile::remove_temporary() {
  if (temporary_.empty()) return;
  forget_temporary(temporary_);
  std::remove(temporary_.c_str());
  temporary_.clear();
}

void OutputFile::finish() {
  if (discarded_ || !out_.is_open()) return;
  out_.close();
  if (out_.fail()) throw cannot_write(path_, "write failed");
}

void OutputFile::commit() {
  if (removes_target_) {
    std::remove(target_.c_str());
    removes_target_ = false;
  }
  if (discarded_) return;
  finish();
  if (!temporary_.empty()) {
    forget_temporary(temporary_);
    if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
      const int error = errno;
      remove_temporary();
      throw cannot_write(path_, std::strerror(error));
    }
  }
  committed_ = true;
}

void OutputFile::discard() {
  out_.close();
  remove_temporary();
  discarded_ = true;
}

void OutputFile::remove_target() {
  discard();
  removes_target_ = true;
}

OutputFile& Outputs::add(const std::string& path) { return *files_.emplace_back(std::make_unique<OutputFile>(path)); }

void Outputs::commit() {
  for (const std::unique_ptr<OutputFile>& file : files_) file->finish();
  for (const std::unique_ptr<OutputFile>& file : files_) file->commit();
}

namespace {

// Two names are one file when they reach the same inode; a name that does not
// exist yet is known by its resolved path.
struct Identity {
  dev_t device = 0;
  ino_t inode = 0;
  std::string resolved;
  bool regular = true;  // or not there yet
  bool operator==(const Identity& other) const {
    return device == other.device && inode == other.inode && resolved == other.resolved;
  }
};

// An output that is not there yet must be one that can be: a place that
// cannot be searched or resolved is no place for it.
std::optional<Identity> identity(const std::string& path, bool must_exist) {
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0) return Identity{status.st_dev, status.st_ino, "", S_ISREG(status.st_mode)};
  if (must_exist) return std::nullopt;
  if (errno != ENOENT) throw cannot_write(path, std::strerror(errno));
  std::error_code error;
  const fs::path resolved = fs::weakly_canonical(fs::absolute(path, error), error);
  if (error) throw cannot_write(path, error.message());
  return Identity{0, 0, resolved.string(), true};
}

}  // namespace

void refuse_overwriting(const std::vector<CommandFile>& inputs, const std::vector<CommandFile>& outputs) {
  std::vector<std::pair<const CommandFile*, Identity>> read, written;
  for (const CommandFile& input : inputs)
    if (!input.path.empty())
      if (const auto id = identity(input.path, true)) read.emplace_back(&input, *id);
  for (const CommandFile& output : outputs) {
    if (output.path.empty()) continue;
    const std::optional<Identity> id = identity(output.path, false);
    if (!id->regular) continue;
    for (const auto& [input, input_id] : read)
      if (input_id == *id)
        throw std::runtime_error(output.role + " " + output.path + " is " + input->role + " " + input->path +
                                 ": an output may not overwrite an input");
    for (const auto& [other, other_id] : written)
      if (other_id == *id)
        throw std::runtime_error(other->role + " " + other->path + " and " + output.role + " " + output.path +
                                 " are one file: each output needs its own");
    written.emplace_back(&output, *id);
  }
}

OutputFile& named_output(Outputs& outputs, const std::string& option, const std::string& path) {
  try {
    return outputs.add(path);
  } catch (const std::runtime_error& error) {
    throw std::runtime_error(option + " " + error.what());
  }
}

}  // namespace vistrel::cli
