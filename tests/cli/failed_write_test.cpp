// Standard output that cannot take what is written (a full disk: /dev/full)
// fails the command with a message, like any other failure; a reader that
// went away (`| head -1`) ends it as quietly as SIGPIPE always did.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>

#include "harness/run.hpp"

using namespace morvend_test;
using portal_double::Json;

namespace {

enum class Sink { full, closedPipe, closedPipeIgnoringSigpipe };

struct Ended {
  int code = -1;  // exit code, or -1 when a signal ended it
  int signal = 0;
  std::string err;
};

// The built binary with standard output on the sink; exec only in the child.
Ended runInto(Sink sink, const std::vector<std::string>& args,
              const std::map<std::string, std::string>& env) {
  std::vector<std::string> envs = {"PATH=/usr/bin:/bin", "TZ=UTC", "MORVEND_NO_UPDATE_NOTE=1"};
  for (const auto& [k, v] : env) envs.push_back(k + "=" + v);
  const ExecImage image(args, envs);
  int errp[2], outp[2];
  if (pipe(errp) != 0 || pipe(outp) != 0) throw std::runtime_error("pipe");
  if (sink != Sink::full) close(outp[0]);  // nobody will read
  pid_t pid = fork();
  if (pid == 0) {
    int out = sink == Sink::full ? open("/dev/full", O_WRONLY) : outp[1];
    int in = open("/dev/null", O_RDONLY);
    dup2(out, 1);
    dup2(in, 0);
    dup2(errp[1], 2);
    if (sink == Sink::closedPipeIgnoringSigpipe) signal(SIGPIPE, SIG_IGN);
    image.exec();
  }
  close(errp[1]);
  close(outp[1]);
  if (sink == Sink::full) close(outp[0]);
  Ended e;
  char buf[4096];
  ssize_t n;
  while ((n = read(errp[0], buf, sizeof buf)) > 0) e.err.append(buf, static_cast<size_t>(n));
  close(errp[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) e.code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) e.signal = WTERMSIG(status);
  return e;
}

class FailedWriteTest : public PortalTest {
 protected:
  FailedWriteTest() {
    Json runs = Json::array();
    for (int i = 1; i <= 400; ++i)
      runs.push_back({{"id", i}, {"status", "passed"}, {"kind", "pipeline"}});
    portal.on("GET", "/api/runs", portal_double::json(Json{{"runs", runs}}));
    portal.on("GET", "/dl/VERSION", portal_double::text("v0.0.1\n"));
  }
  std::map<std::string, std::string> env() const {
    return {{"MORVEND_URL", portal.url()}, {"MORVEND_TOKEN_FILE", (tmp / "token").string()}};
  }
};

const std::vector<std::vector<std::string>> printing = {
    {"version"},  // a line, then the portal's newest version
    {"--version"},
    {"runs", "list"},          // 400 lines: more than a buffer's worth
    {"help", "runs", "wait"},  // the manual, no portal at all
    {"help", "runs"},
    {"runs", "list", "--help"},
};

TEST_F(FailedWriteTest, AFullDiskFailsTheCommandWithAMessage) {
  for (const auto& args : printing) {
    Ended e = runInto(Sink::full, args, env());
    std::string label = args[0] + (args.size() > 1 ? " " + args[1] : "");
    EXPECT_EQ(e.code, 1) << label << ": " << e.err;
    EXPECT_EQ(e.err, "morvend: write standard output: No space left on device\n") << label;
  }
}

TEST_F(FailedWriteTest, AReaderThatWentAwayEndsItQuietly) {
  for (Sink sink : {Sink::closedPipe, Sink::closedPipeIgnoringSigpipe}) {
    for (const auto& args : printing) {
      Ended e = runInto(sink, args, env());
      std::string label = args[0] + (args.size() > 1 ? " " + args[1] : "");
      EXPECT_EQ(e.signal, SIGPIPE) << label << " exit " << e.code << ": " << e.err;
      EXPECT_EQ(e.err, "") << label;
    }
  }
}

// A watch streams output while the run goes on: once its reader is gone or
// its disk is full, it stops polling instead of following the run to its end.
TEST_F(FailedWriteTest, AWatchStopsAtTheFirstFailedWrite) {
  std::atomic<int> polls{0};
  portal.on("GET", "/api/runs/5", [&](const portal_double::Request&) {
    ++polls;
    return portal_double::json(
        Json{{"id", 5}, {"status", polls < 3 ? "running" : "passed"}, {"output", "line\n"}});
  });
  for (Sink sink : {Sink::full, Sink::closedPipeIgnoringSigpipe}) {
    polls = 0;
    Ended e = runInto(sink, {"runs", "watch", "5"}, env());
    EXPECT_EQ(polls, 1) << e.err;
    if (sink == Sink::full) {
      EXPECT_EQ(e.code, 1);
      EXPECT_EQ(e.err, "morvend: write standard output: No space left on device\n");
    } else {
      EXPECT_EQ(e.signal, SIGPIPE) << e.err;
    }
  }
}

}  // namespace
