// `runs evidence` as a user runs it: the built binary against the double.
#include <fcntl.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <thread>

#include <filesystem>
#include <functional>
#include <regex>

#include <fmt/format.h>

#include "double/digest.hpp"
#include "harness/run.hpp"

using namespace morvend_test;
using portal_double::ServedFile;

namespace {

// The double's route for run 25, scenario hw-demo and file serial.log, which most tests here
// request through those three words.
const std::string servedLog = "/api/runs/25/evidence/hw-demo/serial.log";

// Returns n bytes from a xorshift32 generator with a fixed seed, so every call with the same n
// gives the same content. The bytes can take any value, NUL included, so any text handling or
// truncation in the download shows up as a difference.
std::string pattern(size_t n) {
  std::string s(n, '\0');
  uint32_t x = 2463534242u;
  for (auto& c : s) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    // Keeps only the low 8 bits of the state for each byte.
    c = static_cast<char>(x);
  }
  return s;
}

class EvidenceTest : public PortalTest {};

// A download to stdout must write exactly the verified bytes and nothing to stderr, using one GET.
// That GET carries the token, the client marker and Accept-Encoding identity, so the bytes hashed
// are the bytes stored. A first attempt sends no Range header.
TEST_F(EvidenceTest, ToStdoutOnlyTheVerifiedBytesWithTheDownloadHeaders) {
  std::string content = pattern(700000);
  portal.serveFile(servedLog, ServedFile{content});
  auto r = run({"runs", "evidence", "25", "hw-demo", "serial.log"});
  EXPECT_EQ(r.code, 0) << r.err;
  // Compared with == rather than EXPECT_EQ so that a failure prints the size instead of 700000
  // bytes.
  EXPECT_TRUE(r.out == content) << "stdout differs, " << r.out.size() << " bytes";
  EXPECT_EQ(r.err, "");
  auto reqs = portal.requests("GET", servedLog);
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].header("Authorization"), "Bearer tok-123");
  EXPECT_EQ(reqs[0].header("X-Morvend-Client"), "cli");
  EXPECT_EQ(reqs[0].header("Accept-Encoding"), "identity");
  EXPECT_EQ(reqs[0].header("Range"), "");
}

TEST_F(EvidenceTest, ToAPathThroughPartFileWithSummaryLine) {
  std::string content = pattern(300000);
  portal.serveFile(servedLog, ServedFile{content});
  auto dest = tmp / "app.apk";
  // Both -o and --output are given and the later one wins, so "ignored" must never be created.
  auto r = run({"runs", "evidence", "25", "hw-demo", "serial.log", "-o", "ignored", "--output",
                dest.string()});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(readFile(dest), content);
  // The download is written to the destination plus ".part" and then moved onto the destination,
  // so no .part file remains after success.
  EXPECT_FALSE(std::filesystem::exists(tmp / "app.apk.part"));
  EXPECT_FALSE(std::filesystem::exists(tmp / "ignored"));
  // The summary goes to stderr: the destination's file name, the byte count, whole seconds elapsed
  // (0 here) and the full SHA-256 with "(verified)".
  EXPECT_EQ(r.err, "app.apk: 300000 bytes in 0s, sha256 " + portal_double::sha256Hex(content) +
                       " (verified)\n");
  struct stat st {};
  ASSERT_EQ(stat(dest.c_str(), &st), 0);
  // umask can only be read by setting it, so it is set to 0 and put straight back. The finished
  // file must have mode 0644 minus the umask, for example 0644 under umask 022.
  mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0644 & ~mask);
}

// A 20 MiB file cut after 10 MiB must still arrive whole. The second GET asks for the rest from
// byte 10485760 and sends If-Range with the quoted "v1" tag, so under HTTP rules a changed file
// would be sent whole rather than spliced.
TEST_F(EvidenceTest, ResumesABrokenTransferAtTheExactOffset) {
  std::string content = pattern(20971520);
  ServedFile f{content};
  f.faults.push_back({.cutAfter = 10485760});
  portal.serveFile(servedLog, f);
  auto r = run({"runs", "evidence", "25", "hw-demo", "serial.log", "-o", (tmp / "big").string()});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(readFile(tmp / "big") == content);
  // One note line naming the break offset, the total and a reason in parentheses, then exactly one
  // more line, the summary.
  std::regex note(
      "morvend: download broke at 10485760 of 20971520 bytes \\(.+\\): resuming\n[^\n]+\n");
  EXPECT_TRUE(std::regex_match(r.err, note)) << r.err;
  auto reqs = portal.requests("GET", servedLog);
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[1].header("Range"), "bytes=10485760-");
  EXPECT_EQ(reqs[1].header("If-Range"), "\"v1\"");
}

TEST_F(EvidenceTest, AStallCutsTheAttemptAfterTheGivenSeconds) {
  std::string content = pattern(5000);
  ServedFile f{content};
  // The double stays silent far longer than any test runs, so the file can
  // only arrive whole if the stall cut the first attempt; no wall-clock bound
  // a loaded machine could cross is needed to prove it.
  f.faults.push_back({.cutAfter = 100, .stall = std::chrono::minutes(10)});
  portal.serveFile(servedLog, f);
  auto start = std::chrono::steady_clock::now();
  auto r = run({"runs", "evidence", "25", "hw-demo", "serial.log", "--stall", "1"});
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(r.out == content);
  // The note gives the stall limit as the reason the attempt broke.
  EXPECT_EQ(r.err, "morvend: download broke at 100 of 5000 bytes (no data for 1s): resuming\n");
  // Not cut before the given second of silence: a slower machine only adds.
  EXPECT_GE(took, std::chrono::seconds(1));
}

// A declared hash of 64 'a's can never match, so every attempt fails. Two notes show the first 12
// hex digits of each side with an ellipsis, then a final error gives both hashes in full. There
// are exactly three GETs, the old destination is untouched and no .part file is left.
TEST_F(EvidenceTest, MismatchesThreeTimesLeaveTheDestinationAsItWas) {
  std::string content = pattern(1000);
  ServedFile f{content};
  f.sha256 = std::string(64, 'a');
  portal.serveFile(servedLog, f);
  auto dest = tmp.write("app.apk", "old contents");
  auto r = run({"runs", "evidence", "25", "hw-demo", "serial.log", "-o", dest.string()});
  EXPECT_EQ(r.code, 1);
  std::string got = portal_double::sha256Hex(content);
  std::string note = "morvend: SHA-256 mismatch (got " + got.substr(0, 12) +
                     "\u2026, want aaaaaaaaaaaa\u2026): downloading again\n";
  EXPECT_EQ(r.err, note + note + "morvend runs evidence: SHA-256 mismatch 3 times (got " + got +
                       ", the server has " + std::string(64, 'a') + "): giving up\n");
  EXPECT_EQ(readFile(dest), "old contents");
  EXPECT_FALSE(std::filesystem::exists(tmp / "app.apk.part"));
  EXPECT_EQ(portal.requests("GET", servedLog).size(), 3u);
}

// A 404 is not retried and creates nothing. The body is two spaces, 5000 x's and a newline. The
// quoted error holds 4094 x's, which together with the two spaces is the body's first 4096 bytes,
// and the spaces are not printed.
TEST_F(EvidenceTest, RefusalIsNotRetriedAndQuotesTheAnswer) {
  std::string body = "  " + std::string(5000, 'x') + "\n";
  portal.on("GET", servedLog, portal_double::text(body, 404));
  auto r = run({"runs", "evidence", "25", "hw-demo", "serial.log", "-o", (tmp / "f").string()});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "morvend runs evidence: 404 Not Found: " + std::string(4094, 'x') + "\n");
  EXPECT_EQ(portal.requests("GET", servedLog).size(), 1u);
  // Either nothing at all was made in the test folder, or at least no .part file was.
  EXPECT_TRUE(std::filesystem::is_empty(tmp.path()) || !std::filesystem::exists(tmp / "f.part"));
  EXPECT_FALSE(std::filesystem::exists(tmp / "f"));
}

// TMPDIR points at an empty folder. A download to stdout that succeeds, and one that fails on its
// declared hash of 64 zeros, must both leave that folder empty.
TEST_F(EvidenceTest, TheTemporaryFileGoesOnEveryWayOut) {
  auto temp = tmp / "temp";
  std::filesystem::create_directories(temp);
  RunOptions o;
  o.env["TMPDIR"] = temp.string();
  ServedFile good{pattern(2000)};
  portal.serveFile(servedLog, good);
  ServedFile bad{pattern(2000)};
  bad.sha256 = std::string(64, '0');
  portal.serveFile("/api/runs/25/evidence/hw-demo/bad", bad);
  auto ok = run({"runs", "evidence", "25", "hw-demo", "serial.log"}, o);
  EXPECT_EQ(ok.code, 0);
  EXPECT_TRUE(std::filesystem::is_empty(temp));
  auto failed = run({"runs", "evidence", "25", "hw-demo", "bad"}, o);
  EXPECT_EQ(failed.code, 1);
  EXPECT_EQ(failed.out, "");
  EXPECT_TRUE(std::filesystem::is_empty(temp));
}

// Wrong word counts are usage errors with exit 2. A stall that is zero, not a number or not whole
// exits 1 with one shared message. No case sends a request.
TEST_F(EvidenceTest, BadWordsNothingSent) {
  const std::string usage =
      "usage: morvend runs evidence <id> <scenario> <file> [-o <path>] [--stall <seconds>]\n";
  const std::string stall = "morvend runs evidence: --stall: seconds, at least 1\n";
  struct Case {
    std::vector<std::string> words;
    int code;
    std::string err;
  } cases[] = {
      {{"25", "hw-demo"}, 2, usage},
      {{"25", "hw-demo", "a", "b"}, 2, usage},
      {{"25", "hw-demo", "a", "-o"}, 2, usage},  // -o standing last is a positional word
      {{"25", "hw-demo", "a", "--stall", "0"}, 1, stall},
      {{"25", "hw-demo", "a", "--stall", "x"}, 1, stall},
      {{"25", "hw-demo", "a", "--stall", "1.5"}, 1, stall},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"runs", "evidence"};
    args.insert(args.end(), c.words.begin(), c.words.end());
    auto r = run(args);
    EXPECT_EQ(r.code, c.code) << c.words.back();
    EXPECT_EQ(r.err, c.err) << c.words.back();
  }
  EXPECT_TRUE(portal.requests().empty());
}

// The binary is spawned directly rather than through run(), so the test has its pid and can send
// SIGINT. The double sends 10 bytes and then stays silent for ten minutes.
TEST_F(EvidenceTest, AnInterruptedDownloadLeavesNoPartFile) {
  ServedFile f{pattern(5000)};
  f.faults.push_back({.cutAfter = 10, .stall = std::chrono::minutes(10)});
  portal.serveFile(servedLog, f);
  auto dest = tmp / "slow.bin";
  // Only these variables reach the program, so nothing from the test's own environment changes how
  // it behaves.
  std::vector<std::string> env = {"MORVEND_URL=" + portal.url(),
                                  "MORVEND_TOKEN_FILE=" + (tmp / "token").string(),
                                  "MORVEND_NO_UPDATE_NOTE=1", "PATH=/usr/bin:/bin"};
  std::vector<std::string> words = {MORVEND_BIN, "runs",       "evidence", "25",
                                    "hw-demo",   "serial.log", "-o",       dest.string()};
  std::vector<char*> envp, argv;
  for (auto& e : env) envp.push_back(e.data());
  for (auto& w : words) argv.push_back(w.data());
  envp.push_back(nullptr);
  argv.push_back(nullptr);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, MORVEND_BIN, nullptr, nullptr, argv.data(), envp.data()), 0);
  // Waits as long as a loaded machine may need to start the program.
  for (int i = 0; i < 3000 && !std::filesystem::exists(tmp / "slow.bin.part"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // After up to 3000 polls 20 ms apart, about 60 seconds, the .part file must exist, showing the
  // download has started.
  ASSERT_TRUE(std::filesystem::exists(tmp / "slow.bin.part"));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  kill(pid, SIGINT);
  int status = 0;
  waitpid(pid, &status, 0);
  // The process must end by SIGINT itself, not with an exit code. On the way out it must remove
  // its .part file and leave no destination behind.
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT);
  EXPECT_FALSE(std::filesystem::exists(tmp / "slow.bin.part"));
  EXPECT_FALSE(std::filesystem::exists(dest));
}

}  // namespace

namespace {

// Where the download stands when the interrupt comes, and how the test sees
// it got there.
struct Phase {
  const char* name;
  // Sets up the given double so that the download stops in this phase.
  std::function<void(portal_double::PortalDouble&)> serve;
  // Polled until it returns true, using the double's request log, the temporary folder or the read
  // end of the stdout pipe to tell that the phase has been reached.
  std::function<bool(portal_double::PortalDouble&, const std::filesystem::path& temp, int out)>
      reached;
};

// Number of bytes written to fd and not yet read, taken from FIONREAD; a failed ioctl counts as 0.
size_t pending(int fd) {
  int n = 0;
  return ioctl(fd, FIONREAD, &n) == 0 ? static_cast<size_t>(n) : 0;
}

// True when any entry directly in folder is exactly n bytes long. An unreadable folder yields
// false. An entry whose size can't be read gets the standard error value, (uintmax_t)-1, so it
// does not match a small n.
bool holdsBytes(const std::filesystem::path& folder, uintmax_t n) {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec))
    if (std::filesystem::file_size(e.path(), ec) == n) return true;
  return false;
}

// The interrupt the issue met: to standard output, stalled, then SIGINT. It
// ends the command in every phase, also when the parent started it with
// SIGINT held back, and leaves no temporary file.
TEST_F(EvidenceTest, AnInterruptEndsTheCommandInEveryPhase) {
  // Two minutes is longer than the roughly 60-second poll window, so the download is still held up
  // when the signal comes.
  constexpr auto longStall = std::chrono::minutes(2);
  // 1 MiB is more than the 65536 unread bytes the full-pipe phase waits for.
  const std::string big = pattern(1 << 20);
  const Phase phases[] = {
      {"waiting for the answer",
       [&](auto& p) {
         portal_double::Response slow = portal_double::text("x");
         // Delays the answer itself, so the client is still waiting for a response when it is
         // interrupted.
         slow.delay = longStall;
         p.on("GET", servedLog, slow);
       },
       [](auto& p, auto&, int) { return !p.requests("GET", servedLog).empty(); }},
      {"body stalled",
       [&](auto& p) {
         ServedFile f{big};
         f.faults.push_back({.cutAfter = 10, .stall = longStall});
         p.serveFile(servedLog, f);
       },
       [](auto&, auto& temp, int) { return holdsBytes(temp, 10); }},
      {"between attempts",
       [&](auto& p) {
         ServedFile f{big};
         // The first attempt gets a 503 and the next stalls after 10 bytes. The phase counts as
         // reached once the first request is logged.
         f.faults.push_back({.status = 503});
         f.faults.push_back({.cutAfter = 10, .stall = longStall});
         p.serveFile(servedLog, f);
       },
       [](auto& p, auto&, int) { return !p.requests("GET", servedLog).empty(); }},
      {"writing to a full pipe", [&](auto& p) { p.serveFile(servedLog, ServedFile{big}); },
       [](auto&, auto&, int out) { return pending(out) >= 65536; }},
  };
  for (const auto& phase : phases) {
    portal_double::PortalDouble server;  // a double of its own: each phase serves the file anew
    phase.serve(server);
    // Each phase gets its own TMPDIR, temp-0 to temp-3, numbered by the phase's index in the
    // array.
    auto temp = tmp / ("temp-" + std::to_string(&phase - phases));
    std::filesystem::create_directories(temp);
    std::vector<std::string> env = {
        "MORVEND_URL=" + server.url(), "MORVEND_TOKEN_FILE=" + (tmp / "token").string(),
        "MORVEND_NO_UPDATE_NOTE=1", "PATH=/usr/bin:/bin", "TMPDIR=" + temp.string()};
    std::vector<std::string> words = {MORVEND_BIN, "runs",    "evidence",
                                      "25",        "hw-demo", "serial.log"};
    std::vector<char*> envp, argv;
    for (auto& e : env) envp.push_back(e.data());
    for (auto& w : words) argv.push_back(w.data());
    envp.push_back(nullptr);
    argv.push_back(nullptr);
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    // The child's stdout becomes the pipe's write end and its stderr goes to /dev/null. Both
    // original pipe descriptors are then closed in the child.
    posix_spawn_file_actions_adddup2(&files, out[1], 1);
    posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&files, out[0]);
    posix_spawn_file_actions_addclose(&files, out[1]);
    // Started with SIGINT held back, as a thread that waits for its own
    // signals with sigwait would start it.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGINT);
    posix_spawnattr_setsigmask(&attr, &held);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, MORVEND_BIN, &files, &attr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attr);
    // The parent closes its own write end so that the read loop sees end of file once the child is
    // gone.
    close(out[1]);
    // Waits as long as a loaded machine may need to get there.
    bool there = false;
    // Up to 3000 checks 20 ms apart, about 60 seconds.
    for (int i = 0; i < 3000 && !(there = phase.reached(server, temp, out[0])); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // EXPECT rather than ASSERT, so a phase that was never reached still has its child killed and
    // reaped.
    EXPECT_TRUE(there) << phase.name;
    kill(pid, SIGINT);
    // Whatever it still writes is read, so only the signal can end it.
    char buf[65536];
    while (read(out[0], buf, sizeof buf) > 0) {
    }
    close(out[0]);
    int status = 0;
    // The child must die by SIGINT even though it started with SIGINT blocked.
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT)
        << phase.name << ": status " << status;
    // The folder must be empty in every phase, including the one before any byte was written.
    EXPECT_TRUE(std::filesystem::is_empty(temp)) << phase.name;
  }
}

}  // namespace
