// The fuzzed bytes as a file, for the readers that take a path. One file per
// process (libFuzzer's workers are processes), rewritten for every input and
// removed when the process ends.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace vistrel::fuzz {

class InputFile {
 public:
  // `suffix` is the name's ending, for readers that go by it (".pbm").
  explicit InputFile(const std::string& suffix) {
    const char* directory = std::getenv("TMPDIR");
    path_ = std::string(directory && *directory ? directory : "/tmp") + "/vistrel-fuzz-XXXXXX" + suffix;
    const int fd = mkstemps(path_.data(), static_cast<int>(suffix.size()));
    if (fd < 0) fail();
    close(fd);
  }
  ~InputFile() { std::remove(path_.c_str()); }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // Holds exactly these bytes afterwards; returns the file's path.
  const std::string& write(const std::uint8_t* data, std::size_t size) {
    std::FILE* file = std::fopen(path_.c_str(), "wb");
    if (!file) fail();
    const bool written = std::fwrite(data, 1, size, file) == size;
    if (std::fclose(file) != 0 || !written) fail();
    return path_;
  }

 private:
  // The target cannot go on without its file: stop, and say why.
  [[noreturn]] void fail() const {
    std::perror(path_.c_str());
    std::abort();
  }

  std::string path_;
};

}  // namespace vistrel::fuzz
