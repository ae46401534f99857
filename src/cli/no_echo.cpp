#include "cli/no_echo.hpp"

#include <cerrno>
#include <csignal>

#include <termios.h>
#include <unistd.h>

#include "cli/sys_error.hpp"

namespace morvend {

namespace {

// What the signal handler needs to put the terminal back.
int ttyFd = -1;
termios ttySaved{};

constexpr int endingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

extern "C" void restoreAndReraise(int sig) {
  // Only async-signal-safe calls here: tcsetattr, signal, raise.
  if (ttyFd >= 0) tcsetattr(ttyFd, TCSANOW, &ttySaved);
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

// Echo off for its lifetime, with the signal handlers that undo it.
class EchoOff {
 public:
  explicit EchoOff(int fd) : fd_(fd) {}
  Status start() {
    if (tcgetattr(fd_, &saved_) != 0) return fail("terminal: " + errnoText(errno));
    ttySaved = saved_;
    ttyFd = fd_;
    struct sigaction sa {};
    sa.sa_handler = restoreAndReraise;
    sigemptyset(&sa.sa_mask);
    for (size_t i = 0; i < std::size(endingSignals); ++i)
      sigaction(endingSignals[i], &sa, &oldActions_[i]);
    installed_ = true;
    termios quiet = saved_;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
    quiet.c_lflag |= ICANON | ISIG;
    quiet.c_iflag |= ICRNL;
    if (tcsetattr(fd_, TCSANOW, &quiet) != 0) return fail("terminal: " + errnoText(errno));
    return {};
  }
  ~EchoOff() {
    if (!installed_) return;
    tcsetattr(fd_, TCSANOW, &saved_);
    ttyFd = -1;
    for (size_t i = 0; i < std::size(endingSignals); ++i)
      sigaction(endingSignals[i], &oldActions_[i], nullptr);
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  int fd_;
  termios saved_{};
  struct sigaction oldActions_[std::size(endingSignals)]{};
  bool installed_ = false;
};

}  // namespace

Result<std::string> readHiddenLine(int fd, size_t max) {
  EchoOff quiet(fd);
  if (auto st = quiet.start(); !st) return std::unexpected(st.error());
  std::string line;
  while (line.size() < max) {
    char c;
    ssize_t n = read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail("reading the terminal: " + errnoText(errno));
    if (n == 0 || c == '\n') break;
    line += c;
  }
  return line;
}

}  // namespace morvend
