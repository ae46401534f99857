/*
 * Writes command output through Io. out records only the first failed write's errno, flushOut
 * flushes and reports that error, and finishOut turns it into an exit code, dying by SIGPIPE on a
 * broken pipe.
 */
#include "cli/io.hpp"

#include <cerrno>
#include <csignal>

#include <unistd.h>

#include "cli/out_status.hpp"
#include "cli/sys_error.hpp"

namespace morvend {

namespace {

void noteOutError(Io& io) {
  // Only the first failure is kept; a failed write that left errno at 0 is recorded as EIO.
  if (io.outErrno == 0) io.outErrno = errno != 0 ? errno : EIO;
}

}  // namespace

void out(Io& io, std::string_view text) {
  if (std::fwrite(text.data(), 1, text.size(), io.out) != text.size()) noteOutError(io);
}

Status flushOut(Io& io) {
  // errno is cleared so that a value left by an earlier call is not mistaken for a flush failure.
  errno = 0;
  if (std::fflush(io.out) != 0 || std::ferror(io.out)) noteOutError(io);
  if (io.outErrno == 0) return {};
  return fail(goSprintf("write standard output: %s", errnoTextAsIs(io.outErrno)));
}

int finishOut(Io& io, int code) {
  auto flushed = flushOut(io);
  if (flushed) return code;
  if (io.outErrno == EPIPE) {
    // The default action is restored and SIGPIPE raised, so a closed reader ends the process as a
    // signal would.
    std::signal(SIGPIPE, SIG_DFL);
    std::raise(SIGPIPE);
  }
  // When SIGPIPE does not end the process, or for any other error, the message goes to err and the
  // exit code becomes 1.
  err(io, "morvend: " + flushed.error().text + "\n");
  return 1;
}

void err(Io& io, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), io.err);
  std::fflush(io.err);
}

bool stdinIsTerminal(const Io& io) {
  return isatty(fileno(io.in)) == 1;
}
bool stderrIsTerminal(const Io& io) {
  return isatty(fileno(io.err)) == 1;
}

}  // namespace morvend
