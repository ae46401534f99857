// Black-box: `runs evidence <id> --all`, every file of a run into a folder.
#include <sys/wait.h>

#include <algorithm>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "double/digest.hpp"
#include "harness/run.hpp"

using namespace morvend_test;
using portal_double::Json;
using portal_double::ServedFile;

namespace fs = std::filesystem;

namespace {

// xorshift32 steps from the seed, one byte per step. Different seeds give different bytes of the
// same size, which later tests use to tell a stale copy from the real one. A seed of 0 would stay
// 0 and yield all zero bytes, and every call here passes a nonzero seed.
std::string pattern(size_t n, uint32_t seed) {
  std::string s(n, '\0');
  uint32_t x = seed;
  for (auto& c : s) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    c = static_cast<char>(x);
  }
  return s;
}

std::string target(const std::string& scenario, const std::string& name) {
  return "/api/runs/25/evidence/" + scenario + "/" + name;
}

// The lines of a text, sorted: files arrive in any order.
std::multiset<std::string> lines(const std::string& text) {
  // A multiset keeps duplicates, so a line printed twice is counted twice.
  std::multiset<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.insert(l);
  return out;
}

// Every file below a folder, as relative paths.
std::set<std::string> tree(const fs::path& root) {
  // Only regular files are listed, so folders left empty do not count. Paths are relative to root,
  // such as out/net/app.apk.
  std::set<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.is_regular_file()) out.insert(fs::relative(e.path(), root).string());
  }
  return out;
}

bool holdsAFile(const fs::path& folder) {
  std::error_code ec;
  // The error_code overloads turn a folder that does not exist yet into false instead of an
  // exception. The interrupt test polls before the folders appear.
  return fs::is_directory(folder, ec) && !fs::is_empty(folder, ec);
}

// Polls for up to 20 s; true once the file holds exactly that content.
bool waitForContent(const fs::path& file, const std::string& content) {
  // 1000 rounds of 20 ms give the 20 s bound.
  for (int i = 0; i < 1000; ++i) {
    if (readFile(file) == content) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

class EvidenceAllTest : public PortalTest {
 protected:
  struct File {
    std::string scenario, name, content;
  };

  // One detail entry per served file, with its size taken from the content. Entries in extra are
  // appended raw and have no served file behind them.
  void list(const std::vector<File>& files, Json extra = Json::array()) {
    Json evidence = Json::array();
    for (const auto& f : files) {
      evidence.push_back({{"scenario", f.scenario}, {"name", f.name}, {"size", f.content.size()}});
    }
    for (auto& e : extra) evidence.push_back(e);
    portal.on("GET", "/api/runs/25/detail", portal_double::json(Json{{"evidence", evidence}}));
  }

  // The binary started in the background, for a test that signals it.
  pid_t start(const std::vector<std::string>& words) {
    // Unlike run, this returns at once with the child's pid so the test can signal it. The caller
    // must reap it with waitpid.
    ExecImage image(
        words, {"MORVEND_URL=" + portal.url(), "MORVEND_TOKEN_FILE=" + (tmp / "token").string(),
                "MORVEND_NO_UPDATE_NOTE=1", "PATH=/usr/bin:/bin"});
    pid_t pid = fork();
    if (pid == 0) image.exec();
    return pid;
  }

  // The GETs of one file that fetched bytes, not just its digest.
  size_t fetches(const File& f) {
    // A GET whose Range is exactly bytes=0-0 asks for one byte only and is not counted. Every
    // other GET of the file is.
    size_t n = 0;
    for (const auto& r : portal.requests("GET", target(f.scenario, f.name)))
      n += r.header("Range") != "bytes=0-0";
    return n;
  }
};

TEST_F(EvidenceAllTest, FetchesEveryFileResumesVerifiesSkipsAndRefuses) {
  File serial{"boot", "serial.log", pattern(3000000, 1)};
  File journal{"boot", "journal.txt", pattern(5000, 2)};
  File pcap{"net", "trace.pcap", pattern(70000, 3)};
  File apk{"net", "app.apk", pattern(40000, 4)};
  // serial.log is cut at 1000000 bytes and resumed, and its rest then arrives corrupt. The digest
  // fails, and a third request without Range fetches it whole.
  ServedFile broken{serial.content};
  broken.faults.push_back({.cutAfter = 1000000});  // cut, then resumed
  broken.faults.push_back({.corrupt = true});      // the rest arrives damaged: fetched again
  portal.serveFile(target(serial.scenario, serial.name), broken);
  for (const auto* f : {&journal, &pcap, &apk})
    portal.serveFile(target(f->scenario, f->name), ServedFile{f->content});
  // Two entries with .. in the scenario or name are refused. They count among the six files and
  // make the exit code 1, even though every real file arrives.
  list({serial, journal, pcap, apk},
       Json{{{"scenario", "boot"}, {"name", "../../escape"}, {"size", 3}},
            {{"scenario", ".."}, {"name", "x"}, {"size", 3}}});
  auto out = tmp / "out";
  // app.apk is already in place with the right bytes, so it must only be verified, not fetched.
  auto present = tmp.write("out/net/app.apk", apk.content);

  auto r = run({"runs", "evidence", "25", "--all", "-o", out.string()});
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(readFile(out / "boot/serial.log"), serial.content);
  EXPECT_EQ(readFile(out / "boot/journal.txt"), journal.content);
  EXPECT_EQ(readFile(out / "net/trace.pcap"), pcap.content);
  EXPECT_EQ(readFile(out / "net/app.apk"), apk.content);
  // Nothing outside the folder, nothing half there.
  EXPECT_EQ(tree(tmp.path()),
            (std::set<std::string>{"token", "out/boot/serial.log", "out/boot/journal.txt",
                                   "out/net/trace.pcap", "out/net/app.apk"}));

  auto sha = [](const File& f) { return portal_double::sha256Hex(f.content); };
  auto got = lines(r.err);
  // Durations vary, so the fetched lines are matched with \d+s. Files finish in any order, so each
  // line is looked up in the set of all lines.
  for (const auto* f : {&journal, &pcap}) {
    std::regex want(f->scenario + "/" + f->name + ": " + std::to_string(f->content.size()) +
                    " bytes in \\d+s, sha256 " + sha(*f) + " \\(verified\\)");
    EXPECT_EQ(std::count_if(got.begin(), got.end(),
                            [&](const std::string& l) { return std::regex_match(l, want); }),
              1)
        << f->name << "\n"
        << r.err;
  }
  EXPECT_EQ(got.count("net/app.apk: 40000 bytes, sha256 " + sha(apk) + " (already here, verified)"),
            1u)
      << r.err;
  EXPECT_EQ(got.count("morvend runs evidence: scenario \"boot\", file \"../../escape\": refused: a "
                      "name with \"/\" or "
                      "\"..\" would leave " +
                      out.string()),
            1u)
      << r.err;
  EXPECT_EQ(got.count("morvend runs evidence: scenario \"..\", file \"x\": refused: a name with "
                      "\"/\" or \"..\" "
                      "would leave " +
                      out.string()),
            1u)
      << r.err;
  EXPECT_NE(r.err.find("morvend: boot/serial.log: download broke at 1000000 of 3000000 bytes"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("morvend: boot/serial.log: SHA-256 mismatch (got "), std::string::npos)
      << r.err;
  EXPECT_TRUE(r.err.ends_with(
      "morvend runs evidence: 2 of 6 files failed: scenario \"boot\", file \"../../escape\", "
      "scenario \"..\", file \"x\"\n"))
      << r.err;

  auto serialGets = portal.requests("GET", target(serial.scenario, serial.name));
  // Three requests: the first is cut, the second resumes at the cut, and the third is a fresh
  // request after the digest mismatch.
  ASSERT_EQ(serialGets.size(), 3u);
  EXPECT_EQ(serialGets[1].header("Range"), "bytes=1000000-");
  EXPECT_EQ(serialGets[2].header("Range"), "");
  EXPECT_EQ(fetches(apk), 0u);
  EXPECT_EQ(fetches(journal), 1u);
}

TEST_F(EvidenceAllTest, ASecondCallFetchesOnlyWhatIsMissing) {
  File a{"boot", "a.log", pattern(20000, 5)};
  File b{"boot", "b.log", pattern(30000, 6)};
  File c{"net", "c.bin", pattern(40000, 7)};
  ServedFile refusedOnce{c.content};
  // c.bin answers 404 once and then serves normally. Without -o, the folder is run-25 under the
  // working directory given in o.
  refusedOnce.faults.push_back({.status = 404});
  portal.serveFile(target(c.scenario, c.name), refusedOnce);
  portal.serveFile(target(a.scenario, a.name), ServedFile{a.content});
  portal.serveFile(target(b.scenario, b.name), ServedFile{b.content});
  list({a, b, c});
  RunOptions o;
  o.cwd = tmp.path().string();

  auto first = run({"runs", "evidence", "25", "--all"}, o);
  EXPECT_EQ(first.code, 1);
  EXPECT_EQ(lines(first.err).count("morvend runs evidence: net/c.bin: 404 Not Found: fault"), 1u)
      << first.err;
  EXPECT_TRUE(first.err.ends_with("morvend runs evidence: 1 of 3 files failed: net/c.bin\n"))
      << first.err;
  // A file that failed leaves neither itself nor its partial copy.
  EXPECT_FALSE(fs::exists(tmp / "run-25/net/c.bin"));
  EXPECT_FALSE(fs::exists(tmp / "run-25/net/c.bin.part"));

  // Clearing the requests makes the fetch counts below cover only the second call.
  portal.clearRequests();
  auto second = run({"runs", "evidence", "25", "--all"}, o);
  EXPECT_EQ(second.code, 0) << second.err;
  EXPECT_TRUE(second.err.ends_with("run-25: 3 files, 1 fetched, 2 already here (all verified)\n"))
      << second.err;
  EXPECT_EQ(readFile(tmp / "run-25/net/c.bin"), c.content);
  EXPECT_EQ(fetches(a), 0u);
  EXPECT_EQ(fetches(b), 0u);
  EXPECT_EQ(fetches(c), 1u);
}

TEST_F(EvidenceAllTest, ACopyThatDiffersFromThePortalsIsFetchedAgain) {
  File a{"boot", "a.log", pattern(20000, 8)};
  portal.serveFile(target(a.scenario, a.name), ServedFile{a.content});
  list({a});
  // Same size, other bytes: the existing copy must be checked by content, not by size alone, and
  // replaced.
  tmp.write("d/boot/a.log", pattern(20000, 9));  // the right size, other bytes
  auto r = run({"runs", "evidence", "25", "--all", "--output", (tmp / "d").string()});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(readFile(tmp / "d/boot/a.log"), a.content);
  EXPECT_EQ(fetches(a), 1u);
}

TEST_F(EvidenceAllTest, SeveralAtATimeAndNoMoreThanFour) {
  std::vector<File> files;
  for (int i = 0; i < 6; ++i)
    files.push_back({"s", "f" + std::to_string(i), pattern(1000, 10 + i)});
  list(files);
  // The first four requests wait for each other (for at most 20 s): with
  // transfers side by side they meet at once, one after another they cannot.
  std::mutex mu;
  std::condition_variable cv;
  int started = 0, inFlight = 0, most = 0;
  for (const auto& f : files) {
    std::string content = f.content;
    // content is copied into the handler because f is the loop's reference. mu, cv and the
    // counters are captured by reference, since they outlive the run call.
    portal.on("GET", target(f.scenario, f.name), [&, content](const portal_double::Request&) {
      std::unique_lock lock(mu);
      ++started;
      most = std::max(most, ++inFlight);
      cv.notify_all();
      cv.wait_for(lock, std::chrono::seconds(20), [&] { return started >= 4; });
      --inFlight;
      portal_double::Response resp = portal_double::text(content, 200, "application/octet-stream");
      resp.headers.emplace_back("X-Morvend-SHA256", portal_double::sha256Hex(content));
      return resp;
    });
  }
  auto r = run({"runs", "evidence", "25", "--all", "-o", (tmp / "d").string()});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(most, 4);
  for (const auto& f : files) EXPECT_EQ(readFile(tmp / "d/s" / f.name), f.content);
}

TEST_F(EvidenceAllTest, AnInterruptLeavesNoPartFileOfAnyTransfer) {
  std::vector<File> files = {{"a", "one", pattern(5000, 30)}, {"b", "two", pattern(5000, 31)}};
  for (const auto& f : files) {
    ServedFile slow{f.content};
    // Each file sends 10 bytes and then stalls for 20 s, so both downloads sit with partial data
    // while the test interrupts.
    slow.faults.push_back({.cutAfter = 10, .stall = std::chrono::milliseconds(20000)});
    portal.serveFile(target(f.scenario, f.name), slow);
  }
  list(files);
  auto dir = tmp / "d";
  pid_t pid = start({"runs", "evidence", "25", "--all", "-o", dir.string()});
  ASSERT_GT(pid, 0);
  auto parts = [&] { return holdsAFile(dir / "a") && holdsAFile(dir / "b"); };
  // Waits up to 10 s (500 × 20 ms) until both scenario folders hold a file.
  for (int i = 0; i < 500 && !parts(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(parts());
  kill(pid, SIGINT);
  int status = 0;
  waitpid(pid, &status, 0);
  // The program must still die of SIGINT. An empty tree shows both partial copies were removed,
  // and tree ignores any empty folders left behind.
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT);
  EXPECT_EQ(tree(dir), std::set<std::string>{});
}

// "x" is served only once "x.part" is in place, so a partial copy of x named
// after it would meet it.
TEST_F(EvidenceAllTest, AFileAndOneNamedLikeItsPartialCopyBothArriveWhole) {
  File big{"s", "x", pattern(50000, 40)};
  File small{"s", "x.part", pattern(300, 41)};
  portal.serveFile(target(small.scenario, small.name), ServedFile{small.content});
  auto dir = tmp / "d";
  // The answer for x goes out only once x.part holds the small file's full content. If that never
  // happens, waitForContent's result is ignored and the test fails on the content checks after 20
  // s instead of hanging.
  portal.on("GET", target(big.scenario, big.name), [&](const portal_double::Request&) {
    waitForContent(dir / "s/x.part", small.content);
    auto resp = portal_double::text(big.content, 200, "application/octet-stream");
    resp.headers.emplace_back("X-Morvend-SHA256", portal_double::sha256Hex(big.content));
    return resp;
  });
  list({big, small});
  auto r = run({"runs", "evidence", "25", "--all", "-o", dir.string()});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(readFile(dir / "s/x"), big.content);
  EXPECT_EQ(readFile(dir / "s/x.part"), small.content);
  EXPECT_EQ(tree(dir), (std::set<std::string>{"s/x", "s/x.part"}));
}

TEST_F(EvidenceAllTest, AnInterruptKeepsTheFilesAlreadyInPlace) {
  File big{"s", "x", pattern(50000, 42)};
  File small{"s", "x.part", pattern(300, 43)};
  portal.serveFile(target(small.scenario, small.name), ServedFile{small.content});
  // The flag is shared between the handler and the test through a shared_ptr captured by value.
  // The handler can then read it safely even if it runs past this test's scope.
  auto released = std::make_shared<std::atomic<bool>>(false);
  portal.on("GET", target(big.scenario, big.name), [released](const portal_double::Request&) {
    // Holds for up to 30 s (3000 × 10 ms) unless released, then answers 503.
    for (int i = 0; i < 3000 && !*released; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return portal_double::text("late", 503);
  });
  list({big, small});
  auto dir = tmp / "d";
  pid_t pid = start({"runs", "evidence", "25", "--all", "-o", dir.string()});
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(waitForContent(dir / "s/x.part", small.content));
  // The interrupt lands after x.part is complete and while x is still pending. x.part, a finished
  // file, must stay.
  kill(pid, SIGINT);
  int status = 0;
  waitpid(pid, &status, 0);
  *released = true;
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT);
  EXPECT_EQ(tree(dir), std::set<std::string>{"s/x.part"});
  EXPECT_EQ(readFile(dir / "s/x.part"), small.content);
}

// Every name a file system takes is fetched, also those with no room left
// for a suffix; names that hold control characters show them escaped.
TEST_F(EvidenceAllTest, LongNamesAreFetchedAndControlCharactersShownEscaped) {
  // 255 bytes is the usual Linux name limit. 251 bytes plus a five-character .part suffix would
  // come to 256, one over it.
  File longest{"s", std::string(255, 'n'), pattern(100, 44)};
  File noRoom{"s", std::string(251, 'm'), pattern(100, 45)};
  File red{"s", "red\x1b[31m", pattern(100, 46)};
  for (const auto* f : {&longest, &noRoom})
    portal.serveFile(target(f->scenario, f->name), ServedFile{f->content});
  // The escape name is served at its percent-encoded path, so the program must encode the control
  // byte and [ in the URL.
  portal.serveFile(target("s", "red%1B%5B31m"), ServedFile{red.content});
  list({longest, noRoom, red},
       Json{{{"scenario", "s"}, {"name", "bell\a\nnext"}, {"size", 3}}});  // not served
  auto dir = tmp / "d";
  auto r = run({"runs", "evidence", "25", "--all", "-o", dir.string()});
  EXPECT_EQ(r.code, 1) << r.err;
  for (const auto* f : {&longest, &noRoom, &red})
    EXPECT_EQ(readFile(dir / "s" / f->name), f->content) << f->name.size();
  // No raw control byte other than newline may appear on standard error. char may be signed, so c
  // >= 0 keeps bytes above 0x7f out of the count.
  EXPECT_EQ(std::count_if(r.err.begin(), r.err.end(),
                          [](char c) { return (c >= 0 && c < 0x20 && c != '\n') || c == 0x7f; }),
            0)
      << r.err;
  // The doubled backslashes match a literal \x1b in the printed name, followed by an escaped [.
  std::regex fetched("s/red\\\\x1b\\[31m: 100 bytes in \\d+s, sha256 " +
                     portal_double::sha256Hex(red.content) + " \\(verified\\)");
  auto got = lines(r.err);
  EXPECT_EQ(std::count_if(got.begin(), got.end(),
                          [&](const std::string& l) { return std::regex_match(l, fetched); }),
            1)
      << r.err;
  // The failed name shows its bell and newline as \a and \n.
  EXPECT_TRUE(r.err.ends_with("morvend runs evidence: 1 of 4 files failed: s/bell\\a\\nnext\n"))
      << r.err;
}

TEST_F(EvidenceAllTest, OneScenarioOnly) {
  File a{"boot", "a.log", pattern(100, 20)};
  File b{"net", "b.log", pattern(100, 21)};
  portal.serveFile(target(a.scenario, a.name), ServedFile{a.content});
  portal.serveFile(target(b.scenario, b.name), ServedFile{b.content});
  list({a, b});
  // --scenario limits both the fetch and the files written to that one scenario.
  auto r =
      run({"runs", "evidence", "25", "--all", "--scenario", "net", "-o", (tmp / "d").string()});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(tree(tmp / "d"), std::set<std::string>{"net/b.log"});
  auto none =
      run({"runs", "evidence", "25", "--all", "--scenario", "nope", "-o", (tmp / "d").string()});
  EXPECT_EQ(none.code, 1);
  EXPECT_EQ(none.err, "morvend runs evidence: run #25 has no scenario \"nope\"\n");
}

TEST_F(EvidenceAllTest, BadWords) {
  // Mixing the two forms' words exits 2 with the usage of the form that --all selects. Bad values
  // exit 1.
  const std::string usageAll =
      "usage: morvend runs evidence <id> --all [--scenario <s>] [-o <dir>] [--stall <seconds>]\n";
  const std::string usageOne =
      "usage: morvend runs evidence <id> <scenario> <file> [-o <path>] [--stall <seconds>]\n";
  struct Case {
    std::vector<std::string> words;
    int code;
    std::string err;
  } cases[] = {
      {{"25", "boot", "--all"}, 2, usageAll},
      {{"--all"}, 2, usageAll},
      {{"25", "boot", "a", "--scenario", "boot"}, 2, usageOne},
      {{"x/..", "--all"}, 1, "morvend runs: run id: a number\n"},
      {{"25", "--all", "--stall", "0"}, 1, "morvend runs evidence: --stall: seconds, at least 1\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"runs", "evidence"};
    args.insert(args.end(), c.words.begin(), c.words.end());
    auto r = run(args);
    // << c.words[0] labels a failure with the case's first word.
    EXPECT_EQ(r.code, c.code) << c.words[0];
    EXPECT_EQ(r.err, c.err) << c.words[0];
  }
  // No case may reach the portal at all.
  EXPECT_TRUE(portal.requests().empty());
}

}  // namespace
