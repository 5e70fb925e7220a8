/*
 * Reads a file through one fixed buffer, with unread bytes carried to its front before each read.
 * The view refill returns points into that buffer, so the next refill overwrites it.
 */
#include "file_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "capture.h"

namespace vistrel::link {

namespace {

constexpr std::size_t kRead = 128 << 10;  // bytes a read takes: few enough to stay in cache

}  // namespace

FileReader::FileReader(const std::string& path, const char* kind)
    : path_(path), fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)), buffer_(kMaxKept + kRead) {
  if (fd_ < 0) throw CaptureError(path + ": cannot open the file");
  struct stat status {};
  // Opening a directory read-only succeeds, so it is caught here. The destructor does not run when
  // the constructor throws, hence the explicit close.
  if (::fstat(fd_, &status) == 0 && S_ISDIR(status.st_mode)) {
    ::close(fd_);
    throw CaptureError(path + ": is a directory, not " + kind);
  }
}

FileReader::~FileReader() { ::close(fd_); }

std::string_view FileReader::refill(std::string_view kept) {
  // memmove, since `kept` normally lies in this same buffer and may overlap its new place.
  if (!kept.empty()) std::memmove(buffer_.data(), kept.data(), kept.size());
  ssize_t got = 0;
  do got = ::read(fd_, buffer_.data() + kept.size(), std::min(kRead, buffer_.size() - kept.size()));
  while (got < 0 && errno == EINTR);
  if (got < 0) throw CaptureError(path_ + ": cannot read the file: " + std::strerror(errno));
  return {buffer_.data(), kept.size() + static_cast<std::size_t>(got)};
}

}  // namespace vistrel::link
