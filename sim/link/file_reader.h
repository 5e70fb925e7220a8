// A capture file read a buffer at a time, so that memory does not grow with
// the file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vistrel::link {

// The most a reader may keep from one buffer to the next.
inline constexpr std::size_t kMaxKept = 1 << 20;

class FileReader {
 public:
  // Throws CaptureError when `path` is no file to read; `kind` ("a VCD
  // file") says what it should have been.
  FileReader(const std::string& path, const char* kind);
  ~FileReader();
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

  // Moves `kept` (the unread end of the last buffer, at most kMaxKept bytes)
  // to the front and reads the file on after it; returns only `kept` at the
  // end of the file.
  std::string_view refill(std::string_view kept);

 private:
  std::string path_;
  int fd_;
  std::vector<char> buffer_;
};

}  // namespace vistrel::link
