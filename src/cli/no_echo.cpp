/*
 * Reads a line from a terminal with echo off. EchoOff saves the terminal mode, registers a restore
 * for ending signals and then turns echo off. Its destructor puts the mode back once start has
 * saved one. readHiddenLine reads one byte at a time until a newline, end of input or the byte
 * limit.
 */
#include "cli/no_echo.hpp"

#include <cerrno>
#include <optional>

#include <termios.h>
#include <unistd.h>

#include "cli/restore_on_signal.hpp"
#include "cli/sys_error.hpp"

namespace morvend {

namespace {

// Echo off for its lifetime; an ending signal puts it back on too.
class EchoOff {
 public:
  explicit EchoOff(int fd) : saved_{fd, {}} {}
  Status start() {
    if (tcgetattr(saved_.fd, &saved_.mode) != 0) return fail("terminal: " + errnoText(errno));
    // The restore is registered before the mode changes, so a signal that arrives in between still
    // has a saved mode to put back.
    onSignal_.emplace(&Saved::putBack, &saved_);
    termios quiet = saved_.mode;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
    quiet.c_lflag |= ICANON | ISIG;
    quiet.c_iflag |= ICRNL;
    if (tcsetattr(saved_.fd, TCSANOW, &quiet) != 0) return fail("terminal: " + errnoText(errno));
    return {};
  }
  ~EchoOff() {
    // When tcgetattr failed, nothing was saved and nothing is restored.
    if (onSignal_) Saved::putBack(&saved_);
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  struct Saved {
    int fd;
    termios mode;
    static void putBack(const void* self) noexcept {
      auto* s = static_cast<const Saved*>(self);
      tcsetattr(s->fd, TCSANOW, &s->mode);
    }
  };
  Saved saved_;
  std::optional<RestoreOnSignal> onSignal_;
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
