#include "vcd_tokens.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace vistrel::link::vcd {

namespace {

constexpr std::size_t kFileBuffer = 2 * kVcdMaxToken;  // room for the longest token and a read
constexpr std::size_t kRead = 128 << 10;               // bytes a read takes: few enough to stay in cache

}  // namespace

std::string printable(std::string_view text, std::size_t limit) {
  std::string shown;
  for (std::size_t i = 0; i < text.size() && i < limit; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7F) {
      shown += static_cast<char>(c);
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      shown += hex;
    }
  }
  if (text.size() > limit) shown += "...";
  return shown;
}

std::string quote(std::string_view token) { return "'" + printable(token) + "'"; }

FileReader::FileReader(const std::string& path)
    : path_(path), fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)), buffer_(kFileBuffer) {
  if (fd_ < 0) throw VcdError(path + ": cannot open the file");
  struct stat status {};
  if (::fstat(fd_, &status) == 0 && S_ISDIR(status.st_mode)) {
    ::close(fd_);
    throw VcdError(path + ": is a directory, not a VCD file");
  }
}

FileReader::~FileReader() { ::close(fd_); }

std::string_view FileReader::refill(std::string_view kept) {
  std::memmove(buffer_.data(), kept.data(), kept.size());
  ssize_t got = 0;
  do got = ::read(fd_, buffer_.data() + kept.size(), std::min(kRead, buffer_.size() - kept.size()));
  while (got < 0 && errno == EINTR);
  if (got < 0) throw VcdError(path_ + ": cannot read the file: " + std::strerror(errno));
  return {buffer_.data(), kept.size() + static_cast<std::size_t>(got)};
}

void Tokenizer::fail_at(std::uint64_t line, const std::string& why) const {
  throw VcdError(name_ + ":" + std::to_string(line) + ": " + why);
}

bool Tokenizer::more(const char*& kept) {
  if (!file_) return false;
  const std::string_view unread(kept, end_ - kept);
  if (unread.size() > kVcdMaxToken) fail(too_long(unread));
  const std::string_view window = file_->refill(unread);
  pos_ = window.data() + (pos_ - kept);
  kept = window.data();
  end_ = window.data() + window.size();
  return window.size() > unread.size();
}

std::string Tokenizer::too_long(std::string_view token) {
  return "token " + quote(token) + " is longer than " + std::to_string(kVcdMaxToken) + " bytes";
}

}  // namespace vistrel::link::vcd
