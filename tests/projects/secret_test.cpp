// Project secrets: the value from a file, a pipe or a hidden prompt, never
// shown; the limits checked before anything is sent.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "harness/run.hpp"

using namespace morvend_test;
using portal_double::Json;

namespace {

// Any PUT under project p's secrets is accepted with an empty object, so tests only register the
// refusals they need.
class SecretTest : public PortalTest {
 protected:
  SecretTest() {
    portal.onPrefix("PUT", "/api/projects/p/secrets/", [](const portal_double::Request&) {
      return portal_double::json(Json::object());
    });
  }
  // Running "projects secret" with no words gives the reference usage text on stderr.
  std::string usage() { return run({"projects", "secret"}).err; }
};

TEST_F(SecretTest, UsageTextForEveryWrongWordList) {
  const std::string text = usage();
  EXPECT_EQ(text,
            "usage:\n"
            "  morvend projects secret list <project>                     names, sizes, who set "
            "them (never values)\n"
            "  morvend projects secret set <project> <name> [--file f]    the value from stdin "
            "(typed: not shown) or a file\n"
            "  morvend projects secret rm <project> <name>\n"
            "A secret is what runner.secrets in morvend.yaml lists; the runner reads it\n"
            "with morvend secret <name>. Values are sealed in morvend and never shown\n"
            "again. Members of the project and its organization's admins set them.\n");
  // Each word list is run under the plural "secrets". "remove" only fails here because of its
  // extra word, and "delete" fails outright. stdin holds "value", so a set case can only fail on
  // the word list, never for lack of input.
  for (std::vector<std::string> words :
       std::vector<std::vector<std::string>>{{"list"},
                                             {"list", "p", "x"},
                                             {"rm", "p"},
                                             {"delete", "p", "k"},
                                             {"remove", "p", "k", "x"},
                                             {"set", "p"},
                                             {"set", "p", "k", "--file"},
                                             {"set", "p", "k", "stray"},
                                             {"set", "p", "k", "--file", "f", "x"}}) {
    std::vector<std::string> args = {"projects", "secrets"};
    args.insert(args.end(), words.begin(), words.end());
    auto r = run(args, {.input = "value"});
    EXPECT_EQ(r.code, 2) << words.back();
    EXPECT_EQ(r.err, text) << words.back();
  }
  EXPECT_TRUE(portal.requests().empty());
}

TEST_F(SecretTest, SetFromAPipeKeepsTheNewlineAndSendsRawBytes) {
  // The name with a space is sent percent-encoded. The 7 bytes are s, 3, c, r, the control byte, t
  // and the newline: a piped value keeps its trailing newline and passes through unchanged.
  auto r = run({"projects", "secret", "set", "p", "GH TOKEN"}, {.input = "s3cr\x01t\n"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "p: secret GH TOKEN set (7 bytes)\n");
  EXPECT_EQ(r.err, "");
  auto sent = portal.requests().at(0);
  EXPECT_EQ(sent.method, "PUT");
  EXPECT_EQ(sent.target, "/api/projects/p/secrets/GH%20TOKEN");
  EXPECT_EQ(sent.body, "s3cr\x01t\n");
  EXPECT_EQ(sent.header("Content-Type"), "application/octet-stream");
  EXPECT_EQ(sent.header("Authorization"), "Bearer tok-123");
  // The X-Morvend-Client header is expected to be absent from the request.
  EXPECT_EQ(sent.header("X-Morvend-Client"), "");
}

// 65536 bytes (64 KiB) is the largest value accepted, and 65537 is refused. The same limit and the
// empty-value check apply to files and to stdin.
TEST_F(SecretTest, FileAndPipeLimitsBeforeAnythingIsSent) {
  tmp.write("max", std::string(65536, 'k'));
  tmp.write("over", std::string(65537, 'k'));
  tmp.write("empty", "");
  auto max = run({"projects", "secret", "set", "p", "k", "--file", (tmp / "max").string()});
  EXPECT_EQ(max.code, 0) << max.err;
  EXPECT_EQ(max.out, "p: secret k set (65536 bytes)\n");
  EXPECT_EQ(portal.requests().at(0).body.size(), 65536u);
  // Requests are cleared after the accepted upload, so the final check covers only the refused
  // cases.
  portal.clearRequests();
  struct Case {
    std::vector<std::string> extra;
    std::string input, err;
  } cases[] = {
      {{"--file", (tmp / "over").string()},
       "",
       "morvend projects secret: a secret is at most 64 KiB\n"},
      {{"--file", (tmp / "empty").string()}, "", "morvend projects secret: empty value\n"},
      {{}, std::string(200000, 'x'), "morvend projects secret: a secret is at most 64 KiB\n"},
      {{}, "", "morvend projects secret: empty value\n"},
      {{"--file", (tmp / "missing").string()},
       "",
       "morvend projects secret: open " + (tmp / "missing").string() +
           ": no such file or directory\n"},
      {{"--file", tmp.path().string()},
       "",
       "morvend projects secret: read " + tmp.path().string() + ": is a directory\n"},
  };
  // Every refused case exits 1, prints nothing on stdout and sends no request.
  for (const auto& c : cases) {
    std::vector<std::string> args = {"projects", "secret", "set", "p", "k"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    auto r = run(args, {.input = c.input});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
  }
  EXPECT_TRUE(portal.requests().empty());
}

// Secret errors show status and reason phrase but no path. The portal's plain-text body is trimmed
// of surrounding spaces and the newline.
TEST_F(SecretTest, RefusalShowsTheStatusAndThePortalsMessage) {
  portal.on("PUT", "/api/projects/q/secrets/a", portal_double::error(403, "members only"));
  portal.on("PUT", "/api/projects/q/secrets/b", portal_double::text("  bad name \n", 400));
  auto a = run({"projects", "secret", "set", "q", "a"}, {.input = "v"});
  EXPECT_EQ(a.code, 1);
  EXPECT_EQ(a.err, "morvend projects secret: 403 Forbidden: members only\n");
  auto b = run({"projects", "secret", "set", "q", "b"}, {.input = "v"});
  EXPECT_EQ(b.err, "morvend projects secret: 400 Bad Request: bad name\n");
}

// Sizes are right-aligned after a padded name, and timestamps are cut to the minute. The entry
// with where "orchestrator" and no updated_by shows a note in place of who set it.
TEST_F(SecretTest, ListAndRemove) {
  portal.on("GET", "/api/projects/p/secrets",
            portal_double::json(Json::array({{{"name", "GH_TOKEN"},
                                              {"size", 40},
                                              {"where", "db"},
                                              {"updated_by", "ana"},
                                              {"updated_at", "2026-11-03T21:40:00Z"}},
                                             {{"name", "KEY"},
                                              {"size", 3243},
                                              {"where", "orchestrator"},
                                              {"updated_at", "2026-01-01T00:00:00Z"}}})));
  portal.on("GET", "/api/projects/e/secrets", portal_double::json(Json::array()));
  portal.on("DELETE", "/api/projects/p/secrets/KEY", portal_double::json(Json::object()));
  auto list = run({"projects", "secret", "list", "p"});
  EXPECT_EQ(list.code, 0) << list.err;
  EXPECT_EQ(list.out,
            "GH_TOKEN                          40 bytes  2026-11-03 21:40  ana\n"
            "KEY                             3243 bytes  2026-01-01 00:00  (a file on the "
            "orchestrator)\n");
  auto empty = run({"projects", "secret", "list", "e"});
  EXPECT_EQ(empty.out, "no secrets\n");
  // --json placed before the subcommand makes an empty list print as a JSON array instead of "no
  // secrets".
  auto emptyJson = run({"projects", "--json", "secret", "list", "e"});
  EXPECT_EQ(emptyJson.out, "[]\n");
  auto rm = run({"projects", "secret", "remove", "p", "KEY"});
  EXPECT_EQ(rm.code, 0) << rm.err;
  EXPECT_EQ(rm.out, "p: secret KEY removed\n");
  // No DELETE handler exists for NOPE, so the double's 404 passes through with its path.
  auto gone = run({"projects", "secret", "rm", "p", "NOPE"});
  EXPECT_EQ(gone.code, 1);
  EXPECT_TRUE(
      gone.err.starts_with("morvend projects secret: 404 Not Found /api/projects/p/secrets/NOPE:"))
      << gone.err;
}

// ---- The hidden prompt, typed at a pseudo-terminal.

struct Typed {
  // The screen holds everything the terminal showed, as raw bytes including carriage returns.
  std::string screen;  // everything the terminal showed
  // This is the raw wait status from waitpid.
  int status = 0;
  // It defaults to true, so a terminal whose echo was never seen going off counts as echoing.
  bool echoWhilePrompting = true;
  // This is read from the terminal after the child has exited, showing whether echo was restored.
  bool echoAfter = false;
};

// Runs `morvend projects secret set p k` on a new pseudo-terminal, waits for
// the prompt, notes the terminal's echo, types the keys and reads to the end.
Typed typeAtPrompt(const std::map<std::string, std::string>& env, const std::string& keys) {
  Typed t;
  int master = -1;
  // The child gets a minimal environment with TZ fixed to UTC and the update note turned off. The
  // caller's variables are appended after these.
  std::vector<std::string> envs = {"PATH=/usr/bin:/bin", "TZ=UTC", "MORVEND_NO_UPDATE_NOTE=1"};
  for (const auto& [k, v] : env) envs.push_back(k + "=" + v);
  // The exec image is built before forkpty, so the child only has to exec it.
  const morvend_test::ExecImage image({"projects", "secret", "set", "p", "k"}, envs);
  pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) image.exec();
  // readSome waits up to ms for output and appends it. It returns false on timeout, end of file or
  // a read error.
  auto readSome = [&](int ms) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return false;
    char buf[4096];
    ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) return false;
    t.screen.append(buf, static_cast<size_t>(n));
    return true;
  };
  // The prompt is given up to 20 s to appear. If it never does, the test still goes on and the
  // echo checks report the failure.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (t.screen.find("value (not shown): ") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    readSome(100);
  }
  // The prompt is printed before echo goes off: wait until it is off.
  termios tio{};
  // 500 tries at 20 ms each.
  for (int i = 0; i < 500; ++i) {  // up to 10 s on a loaded machine
    tcgetattr(master, &tio);
    if (!(tio.c_lflag & ECHO)) break;
    usleep(20000);
  }
  t.echoWhilePrompting = (tio.c_lflag & ECHO) != 0;
  if (write(master, keys.data(), keys.size()) < 0) ADD_FAILURE() << "write to the terminal";
  // Output is read until 5 s pass with nothing new, or the child closes the terminal.
  while (readSome(5000)) {
  }
  // The child is reaped first, so echoAfter reflects the terminal state the child left behind.
  waitpid(pid, &t.status, 0);
  tcgetattr(master, &tio);
  t.echoAfter = (tio.c_lflag & ECHO) != 0;
  close(master);
  return t;
}

// The token comes from a file in tmp, because only the variables passed here reach the child.
TEST_F(SecretTest, TypedValueIsNotEchoedAndEchoComesBack) {
  auto t = typeAtPrompt(
      {{"MORVEND_URL", portal.url()}, {"MORVEND_TOKEN_FILE", (tmp / "token").string()}},
      "hunter2\n");
  EXPECT_FALSE(t.echoWhilePrompting);
  EXPECT_TRUE(t.echoAfter);
  ASSERT_TRUE(WIFEXITED(t.status));
  EXPECT_EQ(WEXITSTATUS(t.status), 0) << t.screen;
  EXPECT_EQ(t.screen.find("hunter2"), std::string::npos) << t.screen;
  // With echo off, only the newline that follows the prompt appears, as "\r\n". The byte count is
  // 7 because a typed line loses its Enter, unlike a piped value.
  EXPECT_NE(t.screen.find("value (not shown): \r\np: secret k set (7 bytes)"), std::string::npos)
      << t.screen;
  ASSERT_EQ(portal.requests().size(), 1u);
  EXPECT_EQ(portal.requests()[0].body, "hunter2");
}

// \x03 is the terminal's default interrupt key. The process must die by SIGINT, yet it must still
// have turned echo back on, and nothing may be sent.
TEST_F(SecretTest, CtrlCAtThePromptRestoresEchoAndSendsNothing) {
  auto t = typeAtPrompt(
      {{"MORVEND_URL", portal.url()}, {"MORVEND_TOKEN_FILE", (tmp / "token").string()}}, "hun\x03");
  EXPECT_FALSE(t.echoWhilePrompting);
  EXPECT_TRUE(t.echoAfter);
  ASSERT_TRUE(WIFSIGNALED(t.status)) << t.screen;
  EXPECT_EQ(WTERMSIG(t.status), SIGINT);
  EXPECT_EQ(t.screen.find("hun"), std::string::npos) << t.screen;
  EXPECT_TRUE(portal.requests().empty());
}

// Enter alone yields an empty value. It is refused with exit 1 and echo restored, before any
// request.
TEST_F(SecretTest, AnEmptyTypedLineIsRefused) {
  auto t = typeAtPrompt(
      {{"MORVEND_URL", portal.url()}, {"MORVEND_TOKEN_FILE", (tmp / "token").string()}}, "\n");
  EXPECT_TRUE(t.echoAfter);
  ASSERT_TRUE(WIFEXITED(t.status));
  EXPECT_EQ(WEXITSTATUS(t.status), 1);
  EXPECT_NE(t.screen.find("morvend projects secret: empty value"), std::string::npos) << t.screen;
  EXPECT_TRUE(portal.requests().empty());
}

}  // namespace
