// What runs when a signal ends the process while terminal modes or partial
// files are live. Each case runs in a child process that the signal ends.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <optional>
#include <string>

#include "cli/restore_on_signal.hpp"

namespace {

using morvend::RestoreOnSignal;

int reportFd = -1;

void say(const void* word) noexcept {
  const char* w = static_cast<const char*>(word);
  size_t n = 0;
  while (w[n]) ++n;
  (void)!::write(reportFd, w, n);
}

struct SignalEnd {
  int signal = 0;    // the signal that ended the child; 0 if it exited
  int code = -1;     // its exit code when it exited
  std::string said;  // what the restores wrote, in order
};

SignalEnd inChild(const std::function<void()>& body) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    ::close(fds[0]);
    reportFd = fds[1];
    body();
    _exit(0);
  }
  ::close(fds[1]);
  SignalEnd e;
  char buf[256];
  ssize_t n;
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0) e.said.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFSIGNALED(status)) e.signal = WTERMSIG(status);
  if (WIFEXITED(status)) e.code = WEXITSTATUS(status);
  return e;
}

TEST(RestoreOnSignal, EachEndingSignalRunsTheRestoreThenEndsAsItWould) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    SignalEnd e = inChild([sig] {
      RestoreOnSignal guard(&say, "restored");
      std::raise(sig);
      say("survived");
    });
    EXPECT_EQ(e.signal, sig) << sig;
    EXPECT_EQ(e.said, "restored") << sig;
  }
}

TEST(RestoreOnSignal, NestedRestoresRunNewestFirstWhateverOrderTheyEnd) {
  SignalEnd e = inChild([] {
    RestoreOnSignal outer(&say, "outer;");
    {
      RestoreOnSignal inner(&say, "inner;");
      std::raise(SIGTERM);
    }
  });
  EXPECT_EQ(e.signal, SIGTERM);
  EXPECT_EQ(e.said, "inner;outer;");

  // The first one ends before the second: the second stays covered.
  e = inChild([] {
    std::optional<RestoreOnSignal> first(std::in_place, &say, "first;");
    RestoreOnSignal second(&say, "second;");
    first.reset();
    std::raise(SIGINT);
  });
  EXPECT_EQ(e.signal, SIGINT);
  EXPECT_EQ(e.said, "second;");
}

extern "C" void countingHandler(int) {
  say("former;");
}

TEST(RestoreOnSignal, TheFormerActionsComeBackWithTheLastGuard) {
  SignalEnd e = inChild([] {
    struct sigaction sa {};
    sa.sa_handler = countingHandler;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGHUP, &sa, nullptr);
    {
      RestoreOnSignal a(&say, "a;");
      RestoreOnSignal b(&say, "b;");
    }
    std::raise(SIGHUP);
    _exit(7);
  });
  EXPECT_EQ(e.code, 7);
  EXPECT_EQ(e.said, "former;");
}

TEST(RestoreOnSignal, AnIgnoredSignalStaysIgnored) {
  SignalEnd e = inChild([] {
    std::signal(SIGHUP, SIG_IGN);
    RestoreOnSignal guard(&say, "restored;");
    std::raise(SIGHUP);
    say("went on;");
    std::raise(SIGTERM);
  });
  EXPECT_EQ(e.signal, SIGTERM);
  EXPECT_EQ(e.said, "went on;restored;");
}

}  // namespace
