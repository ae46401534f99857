#include "cli/io.hpp"

#include <cerrno>
#include <csignal>

#include <unistd.h>

#include "cli/out_status.hpp"
#include "cli/sys_error.hpp"

namespace morvend {

Io& io() {
  static Io streams;
  return streams;
}

namespace {

// The first failed write to standard output; 0 while all went through.
int outErrno = 0;

void noteOutError() {
  if (outErrno == 0) outErrno = errno != 0 ? errno : EIO;
}

}  // namespace

void out(std::string_view text) {
  if (std::fwrite(text.data(), 1, text.size(), io().out) != text.size()) noteOutError();
}

Status flushOut() {
  errno = 0;
  if (std::fflush(io().out) != 0 || std::ferror(io().out)) noteOutError();
  if (outErrno == 0) return {};
  return fail(goSprintf("write standard output: %s", errnoTextAsIs(outErrno)));
}

int finishOut(int code) {
  auto flushed = flushOut();
  if (flushed) return code;
  if (outErrno == EPIPE) {
    std::signal(SIGPIPE, SIG_DFL);
    std::raise(SIGPIPE);
  }
  err("morvend: " + flushed.error().text + "\n");
  return 1;
}

void err(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), io().err);
  std::fflush(io().err);
}

bool stdinIsTerminal() {
  return isatty(fileno(io().in)) == 1;
}
bool stderrIsTerminal() {
  return isatty(fileno(io().err)) == 1;
}

}  // namespace morvend
