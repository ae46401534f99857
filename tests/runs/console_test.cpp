// runs console through a pseudo-terminal, as a person at a terminal runs it,
// against the WebSocket console double.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <thread>

#include "double/silent_server.hpp"
#include "double/ws_console.hpp"
#include "harness/in_process.hpp"
#include "harness/run.hpp"
#include "portal/console_ws.hpp"
#include "runs/cmd_runs.hpp"

using namespace morvend_test;
using portal_double::WsConsoleDouble;
using portal_double::WsFrame;
using portal_double::WsScript;
using portal_double::WsSeen;
using namespace std::chrono_literals;

namespace {

// morvend with standard input and output on a terminal, standard error on a pipe.
class OnTerminal {
 public:
  // The NAME=value strings and the exec image are prepared before forkpty, so the child only has
  // to swap standard error for the pipe's write end, close both pipe ends and exec.
  OnTerminal(const std::vector<std::string>& args, const std::map<std::string, std::string>& env) {
    int errp[2];
    if (pipe(errp) != 0) throw std::runtime_error("pipe");
    std::vector<std::string> envs;
    for (const auto& [k, v] : env) envs.push_back(k + "=" + v);
    const morvend_test::ExecImage image(args, envs);
    // forkpty makes the pty slave the child's controlling terminal and its standard input, output
    // and error. The child then replaces standard error with the pipe, which is why terminal
    // output lands in out and error output lands in err, separately.
    pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
      dup2(errp[1], 2);
      close(errp[0]);
      close(errp[1]);
      image.exec();
    }
    // The parent closes its copy of the write end so that only the child holds it. Otherwise reads
    // on err_ would never see end of file.
    close(errp[1]);
    err_ = errp[0];
    // Kept open so the terminal's settings can be read after the program ends.
    slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
  }
  // code_ still below zero means wait never reaped the child, so it is killed and reaped here and
  // no process outlives the test. All three descriptors are closed either way.
  ~OnTerminal() {
    if (pid_ > 0 && code_ < 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    for (int fd : {master_, err_, slave_}) close(fd);
  }

  // Reads both outputs until the condition holds on them or the time is up.
  bool until(const std::function<bool()>& cond, std::chrono::milliseconds limit = 60s) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (!cond()) {
      if (std::chrono::steady_clock::now() > end) return false;
      pollfd fds[2] = {{master_, POLLIN, 0}, {err_, POLLIN, 0}};
      poll(fds, 2, 50);
      char buf[4096];
      if (fds[0].revents & POLLIN) {
        ssize_t n = read(master_, buf, sizeof buf);
        if (n > 0) out.append(buf, static_cast<size_t>(n));
      }
      if (fds[1].revents & POLLIN) {
        ssize_t n = read(err_, buf, sizeof buf);
        if (n > 0) err.append(buf, static_cast<size_t>(n));
      }
    }
    return true;
  }

  void signal(int sig) { kill(pid_, sig); }

  // The keys reach the program as typed input through the master side. ASSERT_EQ inside a void
  // helper returns only from type, not from the calling test, so a short write fails the test but
  // the test goes on.
  void type(const std::string& keys) {
    ASSERT_EQ(write(master_, keys.data(), keys.size()), ssize_t(keys.size()));
  }

  // The settings are read through the slave descriptor kept open in the constructor, so this works
  // after the program has exited. Raw here means echo, canonical line input and signal keys are
  // all off. Keys such as Ctrl-] then reach the program as single bytes instead of being buffered
  // or turned into signals.
  bool raw() const {
    termios t{};
    tcgetattr(slave_, &t);
    return !(t.c_lflag & (ECHO | ICANON | ISIG));
  }

  // The child is polled with WNOHANG while output is drained in 50 ms rounds, so it never blocks
  // on a full pty or pipe. A death by signal maps to 128 plus the signal number: SIGTERM, 15 on
  // Linux, gives 143. Another 100 ms drain picks up output written just before exit. The result is
  // -1 if the limit passed first.
  int wait(std::chrono::milliseconds limit = 60s) {
    auto end = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (code_ < 0 && std::chrono::steady_clock::now() < end) {
      until([] { return false; }, 50ms);
      if (waitpid(pid_, &status, WNOHANG) == pid_)
        code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    until([] { return false; }, 100ms);
    return code_;
  }

  // Everything read so far from the terminal and from the standard-error pipe. Only until, and
  // wait through it, append to these.
  std::string out, err;

 private:
  pid_t pid_ = -1;
  int master_ = -1, err_ = -1, slave_ = -1;
  // Stays -1 until wait has reaped the child. The destructor reads it to decide whether a kill is
  // still needed.
  int code_ = -1;
};

class ConsoleTest : public ::testing::Test {
 protected:
  // tok-123 is the credential that env points the program at. The first test expects it back as
  // the Bearer header.
  ConsoleTest() { tmp.write("token", "tok-123\n"); }
  // The child gets only these variables: this test's WebSocket double and token file, a fixed PATH
  // and TERM, and the update note switched off.
  std::map<std::string, std::string> env() const {
    return {{"MORVEND_URL", ws.url()},
            {"MORVEND_TOKEN_FILE", (tmp / "token").string()},
            {"MORVEND_NO_UPDATE_NOTE", "1"},
            {"PATH", "/usr/bin:/bin"},
            {"TERM", "xterm"}};
  }

  WsConsoleDouble ws;
  TempDir tmp;
};

// Standard error starts with this line. The run number and VM name come from the arguments every
// test here passes.
const std::string banner = "console of vm0 (run #40); Ctrl-] quits\r\n";

TEST_F(ConsoleTest, TypesInRawModeAndCtrlBracketSendsOnlyTheBytesBeforeIt) {
  // One output frame, then a control frame whose full mode makes the program print the typing
  // note. The test waits for both before checking raw mode.
  ws.script({.frames = {{true, "login: "}, {false, R"({"mode":"full"})"}}});
  OnTerminal t({"runs", "console", "40", "vm0"}, env());
  ASSERT_TRUE(t.until([&] { return t.out.find("login: ") != std::string::npos; })) << t.err;
  ASSERT_TRUE(t.until([&] { return t.err.find("you can type") != std::string::npos; })) << t.err;
  EXPECT_TRUE(t.raw());
  t.type("ls -l\r");
  // The test waits until the double holds the first line as its own message before typing again.
  // That keeps the expected split into two received messages fixed.
  ASSERT_TRUE(ws.waitFor([](const WsSeen& s) { return s.received.size() == 1; }, 60s));
  // The Ctrl-] byte quits: "ab" before it must be sent, and "c" after it must never go out.
  t.type(std::string("ab\x1d") + "c");
  EXPECT_EQ(t.wait(), 0);
  auto seen = ws.seen();
  // The double can record the end of the connection after the program has already exited. So seen
  // is read again only once ended holds.
  ASSERT_TRUE(ws.waitFor([](const WsSeen& s) { return s.ended; }, 60s));
  seen = ws.seen();
  ASSERT_EQ(seen.received.size(), 2u);
  EXPECT_EQ(seen.received[0], "ls -l\r");
  EXPECT_EQ(seen.received[1], "ab");
  EXPECT_FALSE(seen.closeFrame);  // closed at once, no goodbye
  EXPECT_EQ(t.err, banner + "\r\n[paused or held: you can type]\r\n\r\nconsole closed\r\n");
  EXPECT_EQ(t.out, "login: ");
  EXPECT_FALSE(t.raw());  // restored on the way out
  EXPECT_EQ(seen.target, "/api/runs/40/consoles/vm0/serial");
  EXPECT_EQ(seen.header("Authorization"), "Bearer tok-123");
  // An empty result means the request must not carry a subprotocol or a User-Agent value.
  EXPECT_EQ(seen.header("Sec-WebSocket-Protocol"), "");
  EXPECT_EQ(seen.header("User-Agent"), "");
}

// The portal keeps sending while the user types and quits: the keys still
// reach the VM, all of them, before the console lets go of the connection.
TEST_F(ConsoleTest, KeysBeforeCtrlBracketReachTheVmWhileThePortalStillSends) {
  WsScript s{.frames = {{true, "login: "}}};
  // Twenty more frames 25 ms apart keep the portal sending for about half a second, while the keys
  // go in and the program quits.
  for (int i = 0; i < 20; ++i) s.frames.push_back({true, "tick\r\n", 25ms});
  ws.script(s);
  OnTerminal t({"runs", "console", "40", "vm0"}, env());
  ASSERT_TRUE(t.until([&] { return t.out.find("login: ") != std::string::npos; })) << t.err;
  // Typing only after raw mode is on means the line discipline cannot hold "ab" back while it
  // waits for a newline.
  ASSERT_TRUE(t.until([&] { return t.raw(); }));
  t.type("ab\x1d");
  EXPECT_EQ(t.wait(), 0);
  ASSERT_TRUE(ws.waitFor([](const WsSeen& w) { return w.ended; }, 60s));
  EXPECT_EQ(ws.seen().received, std::vector<std::string>{"ab"});
  EXPECT_FALSE(ws.seen().closeFrame);
  EXPECT_TRUE(t.err.ends_with("\r\nconsole closed\r\n")) << t.err;
}

TEST_F(ConsoleTest, ControlMessagesAndTheEndOfTheScenario) {
  // Only the text before the ended message reaches standard output. "not json" and an empty mode
  // add no note, watch adds the read-only note, and ended stops the program before the last frame.
  ws.script({.frames = {{true, "boot ok\r\n"},
                        {false, "not json"},
                        {false, R"({"mode":""})"},
                        {false, R"({"mode":"watch"})"},
                        {false, R"({"ended":true})"},
                        {true, "never shown"}}});
  OnTerminal t({"runs", "console", "40", "vm0"}, env());
  // The script ends the console by itself, so no key is typed before wait.
  EXPECT_EQ(t.wait(), 0);
  EXPECT_EQ(t.out, "boot ok\r\n");
  EXPECT_EQ(t.err, banner + "\r\n[read-only: the scenario runs]\r\n\r\n[the scenario ended]\r\n");
  EXPECT_FALSE(t.raw());
}

TEST_F(ConsoleTest, ThePortalClosingOrAnOversizedMessageEndsTheConsole) {
  ws.script({.frames = {{true, "bye"}}, .closeAfter = true});
  {
    OnTerminal t({"runs", "console", "40", "vm0"}, env());
    EXPECT_EQ(t.wait(), 0);
    EXPECT_EQ(t.out, "bye");
    EXPECT_EQ(t.err, banner + "\r\nconsole closed\r\n");
    EXPECT_FALSE(t.raw());
  }
  // A message of exactly consoleMessageMax bytes is shown whole. The next one, one byte larger,
  // ends the console without any of its bytes reaching the terminal.
  ws.script({.frames = {{true, std::string(morvend::consoleMessageMax, 'x')},
                        {true, std::string(morvend::consoleMessageMax + 1, 'y')}}});
  OnTerminal t({"runs", "console", "40", "vm0"}, env());
  EXPECT_EQ(t.wait(), 0);
  EXPECT_EQ(t.out.size(), morvend::consoleMessageMax);
  EXPECT_EQ(t.out.find('y'), std::string::npos);
  EXPECT_TRUE(t.err.ends_with("\r\nconsole closed\r\n"));
}

TEST_F(ConsoleTest, ASignalStillRestoresTheTerminal) {
  ws.script({.frames = {{true, "login: "}}});
  OnTerminal t({"runs", "console", "40", "vm0"}, env());
  ASSERT_TRUE(t.until([&] { return t.out.find("login: ") != std::string::npos; })) << t.err;
  ASSERT_TRUE(t.until([&] { return t.raw(); }, 60s));
  // The signal arrives while the terminal is raw. The expected code is what wait reports for a
  // death by SIGTERM, and raw false afterwards shows the settings were put back.
  t.signal(SIGTERM);
  EXPECT_EQ(t.wait(), 128 + SIGTERM);
  EXPECT_FALSE(t.raw());
}

TEST_F(ConsoleTest, ARefusalShowsThePortalsError) {
  ws.script(
      {.refuseStatus = 403, .refuseBody = R"({"error":"consoles of run 40 are for admins"})"});
  // runMorvend runs the program with no terminal. With a JSON refusal body, only its error field
  // is shown after the command prefix.
  auto r = runMorvend({"runs", "console", "40", "vm0"}, {.env = env()});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "morvend runs: consoles of run 40 are for admins\n");
  // A body that is not JSON falls back to the handshake status line. Standard output stays empty.
  ws.script({.refuseStatus = 502, .refuseBody = "<html>bad gateway</html>"});
  auto b = runMorvend({"runs", "console", "40", "vm0"}, {.env = env()});
  EXPECT_EQ(b.code, 1);
  EXPECT_EQ(b.err, "morvend runs: websocket: bad handshake (502 Bad Gateway)\n");
  EXPECT_EQ(b.out, "");
}

// A portal (or something in its place) that takes the connection and never
// answers: the console gives up at the client's time limit, here a short
// one, whether it waits for the TLS hello or for the WebSocket handshake.
class ConsoleLimitTest : public InProcessTest {};

TEST_F(ConsoleLimitTest, APortalThatNeverAnswersEndsAtTheTimeLimit) {
  portal_double::SilentServer silent;
  ctx.portal.callTimeout = 300ms;
  const std::string where = silent.url().substr(std::string("http://").size());
  std::string before;
  for (const std::string& base : {silent.url(), silent.tlsUrl()}) {
    ctx.portal.base = base;
    EXPECT_EQ(morvend::runsConsole(ctx, "40", "vm0"), 1) << base;
    std::string err = io.err();
    EXPECT_EQ(err.substr(before.size()),
              "morvend runs: websocket: " + where + ": time limit of 300ms exceeded\n")
        << base;
    before = err;
  }
  EXPECT_EQ(io.out(), "");
}

TEST_F(ConsoleTest, UrlFromTheBase) {
  struct Case {
    std::string base, url;
  } cases[] = {
      {"http://host:8080", "ws://host:8080/api/runs/7/consoles/vm0/serial"},
      {"https://portal.example", "wss://portal.example/api/runs/7/consoles/vm0/serial"},
      {"portal.example", "wssportal.example/api/runs/7/consoles/vm0/serial"},
  };
  // http becomes ws and https becomes wss. The run and VM path is appended to the host part.
  for (const auto& c : cases) EXPECT_EQ(morvend::consoleUrl(c.base, "7", "vm0"), c.url);
}

}  // namespace
