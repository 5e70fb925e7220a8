#include "serial_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace vistrel::cli {

SerialInput::SerialInput(const std::string& option, const std::string& path)
    : name_(option + " " + (path == kStandardInput ? "- (standard input)" : path)) {
  // Without O_NONBLOCK a FIFO's open waits for its writer, and the run with
  // it. Standard input is opened anew rather than made non-blocking itself:
  // its flags are shared with the shell that started the run.
  const std::string opened = path == kStandardInput ? "/proc/self/fd/0" : path;
  fd_ = ::open(opened.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) throw std::runtime_error(name_ + ": cannot be read: " + std::strerror(errno));
  struct stat status {};
  if (::fstat(fd_, &status) != 0 || S_ISDIR(status.st_mode)) {
    const std::string why = S_ISDIR(status.st_mode) ? "it is a directory" : std::strerror(errno);
    ::close(fd_);
    throw std::runtime_error(name_ + ": cannot be read: " + why);
  }
  fifo_ = S_ISFIFO(status.st_mode);
  refill();  // a file that cannot be read is found before the run
  if (!error_.empty()) {
    ::close(fd_);
    throw std::runtime_error(error_);
  }
}

SerialInput::~SerialInput() { ::close(fd_); }

std::optional<std::uint8_t> SerialInput::next_byte() {
  if (next_ == filled_ && !ended_) refill();
  if (next_ == filled_) return std::nullopt;
  return buffer_[next_++];
}

void SerialInput::refill() {
  next_ = filled_ = 0;
  ssize_t got = 0;
  do {
    got = ::read(fd_, buffer_.data(), buffer_.size());
  } while (got < 0 && errno == EINTR);
  if (got > 0) {
    filled_ = static_cast<std::size_t>(got);
  } else if (got == 0) {
    ended_ = !fifo_;  // a FIFO's writer may come yet, or again
  } else if (errno != EAGAIN && errno != EWOULDBLOCK) {
    error_ = name_ + ": cannot be read: " + std::strerror(errno);
    ended_ = true;
  }
}

}  // namespace vistrel::cli
