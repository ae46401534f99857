/*
 * Starts the server as a child process with its standard input, output and error on pipes, and
 * lets a test write request lines and read output lines from it. Output and stderr are made
 * non-blocking in the parent; fill polls both and appends what arrived to buffers, line and
 * message cut whole lines from the output buffer, and finish closes input, drains both streams to
 * their ends and reaps the child. outOpen_ turns false only when a read on the output returns 0,
 * and line, outputEndsWithin and finish all stop on it. The destructor kills and reaps a child
 * that finish has not already reaped.
 */
#include "mcp/mcp_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

namespace morvend_test {

McpProcess::McpProcess(const std::vector<std::string>& args,
                       const std::map<std::string, std::string>& env, size_t addressSpace) {
  const ExecImage image(args, morvendEnvironment(env));
  int in[2], out[2], err[2];
  if (pipe(in) || pipe(out) || pipe(err)) throw std::runtime_error("pipe");
  pid_ = fork();
  // In the child, the pipe ends become streams 0, 1 and 2, and all six original descriptors are
  // closed, so the child holds no write end of its own input and sees end of input once the parent
  // closes in_.
  if (pid_ == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    // The limit is set between fork and exec, so it binds only the server and never the test
    // process; a failure to set it ends the child with 127.
    if (addressSpace > 0) {
      rlimit limit = {addressSpace, addressSpace};
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(127);
    }
    image.exec();
  }
  // The parent must drop the child's ends: while it held out[1] or err[1] itself, a read would
  // never return 0 and the end of output would never be seen.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  // With SIGPIPE ignored, writing to a server that has exited makes write fail, and send reports
  // it, instead of the signal ending the test process.
  signal(SIGPIPE, SIG_IGN);
  in_ = in[1];
  out_ = out[0];
  errFd_ = err[0];
  // Non-blocking, so a read after poll returns at once even when poll only timed out.
  fcntl(out_, F_SETFL, fcntl(out_, F_GETFL) | O_NONBLOCK);
  fcntl(errFd_, F_SETFL, fcntl(errFd_, F_GETFL) | O_NONBLOCK);
}

McpProcess::~McpProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  for (int fd : {in_, out_, errFd_}) {
    if (fd >= 0) close(fd);
  }
}

// write may take only part of the line, so the loop goes on from where it stopped until the line
// and its "\n" are all written.
void McpProcess::send(const std::string& line) {
  std::string l = line + "\n";
  size_t done = 0;
  while (done < l.size()) {
    ssize_t n = write(in_, l.data() + done, l.size() - done);
    if (n <= 0) {
      ADD_FAILURE() << "the server took no more input";
      return;
    }
    done += static_cast<size_t>(n);
  }
}

bool McpProcess::fill(int waitMs) {
  pollfd fds[2] = {{out_, POLLIN, 0}, {errFd_, POLLIN, 0}};
  // Once stderr has ended (errFd_ is -1), only the output entry is polled.
  poll(fds, errFd_ >= 0 ? 2 : 1, waitMs);
  char buf[65536];
  if (errFd_ >= 0 && fds[1].revents) {
    ssize_t n = read(errFd_, buf, sizeof buf);
    if (n > 0) {
      err_.append(buf, static_cast<size_t>(n));
    } else if (n == 0) {
      close(errFd_);
      errFd_ = -1;
    }
  }
  // A read of 0 is the end of output; a negative result (nothing there yet) changes nothing.
  if (fds[0].revents) {
    ssize_t n = read(out_, buf, sizeof buf);
    if (n > 0) buffered_.append(buf, static_cast<size_t>(n));
    if (n == 0) outOpen_ = false;
  }
  return outOpen_;
}

// Cuts one line from buffered_, polling in 200 ms steps until a line end arrives, the output ends,
// or a minute passes.
std::optional<std::string> McpProcess::line() {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  for (;;) {
    // Only what arrived since the last look is searched: an answer may be
    // tens of megabytes long.
    if (auto nl = buffered_.find('\n', scanned_); nl != std::string::npos) {
      std::string l = buffered_.substr(0, nl);
      buffered_.erase(0, nl + 1);
      // The erase moved the remaining bytes to the start, so none of them count as searched any
      // more.
      scanned_ = 0;
      return l;
    }
    scanned_ = buffered_.size();
    // Output ended with no line end left: a last piece without "\n" is not handed out.
    if (!outOpen_) return std::nullopt;
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "no line from the server within a minute";
      return std::nullopt;
    }
    fill(200);
  }
}

portal_double::Json McpProcess::message() {
  auto l = line();
  if (!l) {
    ADD_FAILURE() << "the output ended; stderr: " << err_;
    return nullptr;
  }
  // Parsed without exceptions; bad JSON gives a discarded value, turned into null below.
  auto j = portal_double::Json::parse(*l, nullptr, false);
  if (j.is_discarded()) ADD_FAILURE() << "not JSON: " << *l;
  return j.is_discarded() ? portal_double::Json() : j;
}

void McpProcess::closeInput() {
  if (in_ >= 0) close(in_);
  in_ = -1;
}

bool McpProcess::outputEndsWithin(std::chrono::milliseconds d) {
  auto deadline = std::chrono::steady_clock::now() + d;
  while (outOpen_ && std::chrono::steady_clock::now() < deadline) fill(20);
  return !outOpen_;
}

// Order matters: input is closed first so the server sees its end, then output is read to its end,
// then stderr is drained for up to a minute before the child is reaped.
McpProcess::End McpProcess::finish() {
  closeInput();
  End end;
  while (auto l = line()) end.lines.push_back(*l);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (errFd_ >= 0 && std::chrono::steady_clock::now() < deadline) fill(200);
  end.err = err_;
  if (errFd_ >= 0) {
    ADD_FAILURE() << "the server did not end";
    kill(pid_, SIGKILL);
  }
  end.code = reap(pid_, &end.peakMemory);
  // Set to -1 so the destructor does not signal a child already reaped.
  pid_ = -1;
  return end;
}

}  // namespace morvend_test
