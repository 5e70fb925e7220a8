#include "terminal_keys.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace vistrel::cli {

namespace {

termios saved{};  // the terminal's settings before the run, for a signal's handler too

void restore() { tcsetattr(STDIN_FILENO, TCSANOW, &saved); }

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The settings put back, then the signal's own end for the process.
extern "C" void restore_and_end(int signal) {
  restore();
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

}  // namespace

std::unique_ptr<TerminalKeys> TerminalKeys::open() {
  if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved) != 0) return nullptr;
  // opened anew, so that its O_NONBLOCK is not the shell's too
  const int fd = ::open("/proc/self/fd/0", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  for (const int signal : kEndingSignals) std::signal(signal, restore_and_end);
  termios keys = saved;
  keys.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  keys.c_iflag &= ~static_cast<tcflag_t>(ICRNL);
  keys.c_cc[VMIN] = 0;
  keys.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &keys);
  return std::unique_ptr<TerminalKeys>(new TerminalKeys(fd));
}

TerminalKeys::~TerminalKeys() {
  restore();
  for (const int signal : kEndingSignals) std::signal(signal, SIG_DFL);
  ::close(fd_);
}

std::string TerminalKeys::typed() {
  std::string keys;
  char buffer[256];
  for (;;) {
    const ssize_t got = ::read(fd_, buffer, sizeof buffer);
    if (got > 0) {
      keys.append(buffer, static_cast<std::size_t>(got));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    return keys;
  }
}

}  // namespace vistrel::cli
