// Black-box: the JUnit report of `runs results`, `runs wait` and
// `runs start --wait`, read back by xmllint (well-formed, and valid against
// the schema Jenkins' xunit plugin checks) and by two JUnit consumers from
// npm (tests/junit-readers, pinned by its lock file).
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <regex>

#include <nlohmann/json.hpp>

#include "harness/run.hpp"

using namespace morvend_test;
using portal_double::Json;

namespace {

// Holds the schema junit-10.xsd and read.mjs that readBack runs, and the node_modules directory
// whose presence SetUp asserts.
const std::string readers = std::string(MORVEND_SOURCE_DIR) + "/tests/junit-readers";

// Output and exit status of a shell command.
std::pair<std::string, int> shell(const std::string& command) {
  // Collects only the command's standard output, read in 4096-byte chunks until EOF; callers that
  // want error text append 2>&1 themselves.
  std::string out;
  std::FILE* p = popen(command.c_str(), "r");
  if (!p) return {"", -1};
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  // The code is -1 when popen fails or the child did not exit normally, for example when a signal
  // killed it, so it can never be mistaken for a real exit status.
  int status = pclose(p);
  return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// `command -v` exits 0 only when the program is found on PATH; its output is discarded.
bool have(const std::string& program) {
  return shell("command -v " + program + " >/dev/null").second == 0;
}

// Id 12 matches every route serve registers, and args "demo main" plus output_bytes 2048 reappear
// in expected lines such as "run #12 pipeline demo main" and "(2 KB)".
Json runRecord(const std::string& status, const std::string& error = "") {
  return Json{{"id", 12},         {"kind", "pipeline"}, {"args", "demo main"},
              {"status", status}, {"error", error},     {"output_bytes", 2048}};
}

// A run with every kind of check, a scenario that failed without one, and
// texts that XML must escape or cannot hold at all.
const Json hardResults = {
    {"steps", {{{"scenario", "boot"}, {"name", "install"}, {"result", "FAIL"}}}},
    {"checks",
     {{{"scenario", "boot"},
       {"step", "install"},
       {"name", "disk <&>"},
       {"result", "FAIL"},
       {"reason", "no space\n  left \"on\"\t'dev' & <x>"},
       {"duration_ms", 1200}},
      {{"scenario", "boot"},
       {"step", ""},
       {"name", "uptime"},
       {"result", "INFO"},
       {"reason", "up 3 min"}},
      {{"scenario", "boot"}, {"step", "install"}, {"name", "ping ünï"}, {"result", "TIMEOUT"}},
      {{"scenario", "boot"},
       {"step", ""},
       {"name", "optional"},
       {"result", "SKIP"},
       {"reason", "not here"}},
      {{"scenario", "ok"},
       {"step", ""},
       {"name", "grub menu"},
       {"result", "PASS"},
       {"duration_ms", 820}},
      {{"scenario", "ok"},
       {"step", ""},
       {"name", std::string("ctl\x01\x1b[31m\0x", 11)},
       {"result", "PASS"},
       {"reason", "\xef\xbf\xbe]]> end"}}}},
    {"benches", {{{"scenario", "boot"}, {"name", "boot time"}, {"value", 12.5}, {"unit", "s"}}}}};

// took_s sums to 130.5 + 20 + 3 = 153.5, the time="153.500" expected on <testsuites>; "crash" has
// no checks, so its error becomes a case of its own.
const Json hardDetail = {
    {"scenarios",
     {{{"scenario", "boot"}, {"result", "PARTIAL"}, {"took_s", 130.5}},
      {{"scenario", "ok"}, {"result", "PASS"}, {"took_s", 20}},
      {{"scenario", "crash"},
       {"result", "FAIL"},
       {"took_s", 3},
       {"error", "VM did not boot: <panic> & \x02"}}}},
    {"evidence", {{{"scenario", "boot"}, {"name", "serial.log"}, {"size", 2048}}}}};

// Field order is what the brace lists such as {7, 2, 1, 1} fill: tests, failures, errors, skipped.
struct Totals {
  int tests, failures, errors, skipped;
};

class JUnitTest : public PortalTest {
 private:
  // Taken by serve and by every handler, so a request never reads a record that serve is halfway
  // through replacing.
  std::mutex mu_;
  // Routes are registered only on the first serve; later calls only swap the three members that
  // the handlers read.
  bool served_ = false;
  Json run_, results_, detail_;

 protected:
  // The run as the portal shows it now; a later call replaces it.
  void serve(const std::string& status, const Json& results, const Json& detail,
             const std::string& error = "") {
    std::lock_guard lock(mu_);
    run_ = runRecord(status, error);
    results_ = results;
    detail_ = detail;
    // A second registration is skipped, so one test can move a run from one state to the next by
    // calling serve again.
    if (served_) return;
    served_ = true;
    // The handler holds a pointer to a member rather than a copy, so each request answers with the
    // value current at request time.
    auto answer = [this](Json JUnitTest::*part) {
      return [this, part](const portal_double::Request&) {
        std::lock_guard lock(mu_);
        return portal_double::json(this->*part);
      };
    };
    portal.on("GET", "/api/runs/12", answer(&JUnitTest::run_));
    // The plain path and the ?output=0 form answer with the same record.
    portal.on("GET", "/api/runs/12?output=0", answer(&JUnitTest::run_));
    portal.on("GET", "/api/runs/12/results", answer(&JUnitTest::results_));
    portal.on("GET", "/api/runs/12/detail", answer(&JUnitTest::detail_));
    // The status is read from run_ on each request, so explain follows later serve calls.
    portal.on("GET", "/api/runs/12/explain", [this](const portal_double::Request&) {
      std::lock_guard lock(mu_);
      return portal_double::json(Json{{"id", 12}, {"project", "demo"}, {"status", run_["status"]}});
    });
    // A fixed empty list; later serve calls do not change it.
    portal.on("GET", "/api/runs/12/pauses", portal_double::json(Json::array()));
  }

  // What both consumers make of the report, checked against the totals and
  // against each other case by case.
  Json readBack(const std::filesystem::path& report, const Totals& want) {
    // The first pass only checks that the report is well-formed; 2>&1 puts xmllint's complaint
    // into the failure message.
    auto [lint, lintCode] = shell("xmllint --noout " + report.string() + " 2>&1");
    EXPECT_EQ(lintCode, 0) << lint;
    // Jenkins' xunit plugin refuses a report its schema does not allow.
    auto [valid, validCode] =
        shell("xmllint --noout --schema " + readers + "/junit-10.xsd " + report.string() + " 2>&1");
    EXPECT_EQ(validCode, 0) << valid;
    // read.mjs prints one JSON object keyed by reader name, each holding totals and a cases list.
    auto [text, code] = shell("node " + readers + "/read.mjs " + report.string() + " 2>&1");
    EXPECT_EQ(code, 0) << text;
    Json got = Json::parse(text, nullptr, false);
    // Each reader's summary must match want, and its per-case statuses must add up to the same
    // numbers: FAIL and ERROR both count toward failures + errors.
    for (const char* reader : {"test-results-parser", "junit2json"}) {
      const Json& r = got[reader];
      EXPECT_EQ(r["tests"], want.tests) << reader;
      EXPECT_EQ(r["failures"], want.failures) << reader;
      EXPECT_EQ(r["errors"], want.errors) << reader;
      EXPECT_EQ(r["skipped"], want.skipped) << reader;
      EXPECT_EQ(r["cases"].size(), static_cast<size_t>(want.tests)) << reader;
      int bad = 0, skipped = 0;
      for (const auto& c : r["cases"]) {
        bad += c["status"] == "FAIL" || c["status"] == "ERROR";
        skipped += c["status"] == "SKIP";
      }
      EXPECT_EQ(bad, want.failures + want.errors) << reader;
      EXPECT_EQ(skipped, want.skipped) << reader;
    }
    // Only junit2json's cases are returned, for the caller's per-case checks.
    return got["junit2json"]["cases"];
  }

  void SetUp() override {
    if (!have("node"))
      GTEST_SKIP() << "node is not installed; the JUnit consumers need Node 18 or later";
    ASSERT_TRUE(std::filesystem::exists(readers + "/node_modules/junit2json"))
        << "run scripts/install-deps (npm ci in tests/junit-readers)";
    ASSERT_TRUE(have("xmllint")) << "xmllint is missing: apt-get install libxml2-utils";
  }
};

TEST_F(JUnitTest, EveryKindOfCheckReadsBackWithTheResultsTotals) {
  serve("failed", hardResults, hardDetail);
  // With "-" the report goes to standard output, so r.out is the XML itself; a failed run still
  // exits 1.
  auto r = run({"runs", "results", "12", "--junit", "-"});
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_EQ(r.err, "");
  auto report = tmp.write("report.xml", r.out);
  // disk FAIL, ping TIMEOUT: failures; optional: skipped; crash: an error of
  // its own; uptime INFO and the two of "ok" pass.
  Json cases = readBack(report, {7, 2, 1, 1});

  // Gives a null Json when no case has the name, so the checks that follow fail against null.
  auto find = [&](const std::string& name) {
    for (const auto& c : cases) {
      if (c["name"] == name) return c;
    }
    return Json();
  };
  Json disk = find("disk <&>");
  EXPECT_EQ(disk["classname"], "boot/install");
  EXPECT_EQ(disk["status"], "FAIL");
  // The message folds each run of whitespace into one space, "\n  " and "\t" alike, while the text
  // below keeps the reason as it was.
  EXPECT_EQ(disk["message"], "no space left \"on\" 'dev' & <x>");
  EXPECT_EQ(disk["text"], "no space\n  left \"on\"\t'dev' & <x>");
  // TIMEOUT is read back as a failure.
  EXPECT_EQ(find("ping ünï")["status"], "FAIL");
  EXPECT_EQ(find("uptime")["status"], "PASS");
  EXPECT_EQ(find("optional")["status"], "SKIP");
  // "(scenario)" names the case made for a scenario that failed without any check.
  Json crash = find("(scenario)");
  EXPECT_EQ(crash["classname"], "crash");
  EXPECT_EQ(crash["status"], "ERROR");
  EXPECT_EQ(crash["message"], "VM did not boot: <panic> & \uFFFD");
  // Bytes XML cannot hold (U+0001, U+001B, NUL) arrive as U+FFFD.
  EXPECT_EQ(find("ctl\uFFFD\uFFFD[31m\uFFFDx")["status"], "PASS");

  // A bench becomes a property named "bench <name>" whose value is "<value> <unit>".
  EXPECT_NE(r.out.find("<property name=\"bench boot time\" value=\"12.5 s\"/>"), std::string::npos);
  EXPECT_NE(
      r.out.find("evidence serial.log (2048 bytes): morvend runs evidence 12 boot serial.log"),
      std::string::npos);
  EXPECT_NE(r.out.find("<testsuites name=\"run #12 demo\" tests=\"7\" failures=\"2\" errors=\"1\" "
                       "time=\"153.500\">"),
            std::string::npos)
      << r.out;
  // "boot" holds disk, uptime, ping and optional: two failures (disk, ping), one skip, and 130.5 s
  // from its took_s.
  EXPECT_NE(r.out.find("<testsuite name=\"boot\" tests=\"4\" failures=\"2\" errors=\"0\" "
                       "skipped=\"1\" time=\"130.500\">"),
            std::string::npos)
      << r.out;
}

TEST_F(JUnitTest, ARunThatFailedWithoutAnyCheckIsOneErrorNotAGreenReport) {
  // No checks and no scenarios, only the run's error.
  serve("failed", Json::object(), Json::object(), "build failed: exit 2");
  auto report = tmp / "r.xml";
  // With a file name, standard output carries the run line instead of the report.
  auto r = run({"runs", "results", "12", "--junit", report.string()});
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_EQ(r.out, "run #12 pipeline demo main: failed (build failed: exit 2)\n");
  Json cases = readBack(report, {1, 0, 1, 0});
  EXPECT_EQ(cases[0]["message"], "build failed: exit 2");
  // The report is written through a sibling with .part appended (see the open error in the test
  // below), and none may remain afterwards.
  EXPECT_FALSE(std::filesystem::exists(tmp / "r.xml.part"));
}

TEST_F(JUnitTest, TheWaitsPrintAndExitAsWithoutTheReport) {
  // Expected exit codes follow the run status: passed 0, failed 1, partial 3.
  struct Case {
    std::string status;
    std::vector<std::string> words;  // after the command words and the id
    int code;
  } cases[] = {
      {"passed", {}, 0},
      {"partial", {}, 3},
      {"failed", {"--output"}, 1},
      {"partial", {"--events"}, 3},
  };
  const Json passedResults = {
      {"checks", {{{"scenario", "ok"}, {"name", "a"}, {"result", "PASS"}}}}};
  const Json passedDetail = {
      {"scenarios", {{{"scenario", "ok"}, {"result", "PASS"}, {"took_s", 5}}}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status + (c.words.empty() ? "" : " " + c.words[0]));
    bool passed = c.status == "passed";
    // A passed run gets one passing check, so its report totals {1, 0, 0, 0}; the others get the
    // hard data and {7, 2, 1, 1}.
    serve(c.status, passed ? passedResults : hardResults, passed ? passedDetail : hardDetail);
    std::vector<std::string> plain = {"runs", "wait", "12"};
    plain.insert(plain.end(), c.words.begin(), c.words.end());
    auto without = run(plain);
    auto report = tmp / ("wait-" + c.status + ".xml");
    std::vector<std::string> with = plain;
    // Position 3 places the flag after "runs wait 12" and before the extra words.
    with.insert(with.begin() + 3, {"--junit", report.string()});
    auto r = run(with);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(without.code, c.code);
    // Event lines carry the clock; they are compared without it.
    static const std::regex clock(R"((^|\n)\d\d:\d\d:\d\d )");
    EXPECT_EQ(std::regex_replace(r.out, clock, "$1T "),
              std::regex_replace(without.out, clock, "$1T "));
    EXPECT_EQ(r.err, without.err);
    // Both "partial" cases write the same file name; the second overwrites the first.
    readBack(report, passed ? Totals{1, 0, 0, 0} : Totals{7, 2, 1, 1});
  }
}

TEST_F(JUnitTest, StartWaitWritesTheReportOfTheNewRun) {
  // The new run's id is 12, so --wait follows the record that serve provides.
  portal.on("POST", "/api/runs", portal_double::json(Json{{"id", 12}}));
  serve("partial", hardResults, hardDetail);
  auto report = tmp / "start.xml";
  // Uses the --junit=file form, with the ref word after the flags; the POST still carries "demo
  // main".
  auto r = run({"runs", "start", "demo", "--wait", "--junit=" + report.string(), "main"});
  EXPECT_EQ(r.code, 3) << r.err;
  EXPECT_EQ(portal.requests("POST", "/api/runs")[0].json()["args"], "demo main");
  readBack(report, {7, 2, 1, 1});
}

TEST_F(JUnitTest, AReportThatCannotBeWrittenFailsAPassedWaitOnly) {
  const Json passedDetail = {
      {"scenarios", {{{"scenario", "ok"}, {"result", "PASS"}, {"took_s", 5}}}}};
  serve("passed", Json::object(), passedDetail);
  // The parent directory does not exist, so opening the .part file fails.
  auto nowhere = (tmp / "missing" / "r.xml").string();
  auto r = run({"runs", "wait", "12", "--junit", nowhere});
  // The digest is still printed in full, but a passed wait turns into exit 1 when the report
  // fails.
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out,
            "run #12 pipeline demo main: passed\nscenarios: ok PASS 5s\nwhole output: morvend runs "
            "show 12 (2 KB)\n");
  EXPECT_EQ(r.err, "morvend runs wait: JUnit report " + nowhere + ": open " + nowhere +
                       ".part: No such file or directory\n");
  serve("partial", hardResults, hardDetail);
  // A partial wait keeps its own code 3 when the report cannot be written.
  EXPECT_EQ(run({"runs", "wait", "12", "--junit", nowhere}).code, 3);
}

TEST_F(JUnitTest, BadJUnitWordsAreWrongUsageWithNothingSent) {
  struct Case {
    std::vector<std::string> words;
    std::string err;
  } cases[] = {
      {{"runs", "results", "12", "--junit"},
       "morvend runs results: --junit: a file name, or - for standard output\n"},
      {{"runs", "results", "12", "--junit="},
       "morvend runs results: --junit: a file name, or - for standard output\n"},
      {{"runs", "results", "12", "--json", "--junit", "-"},
       "morvend runs results: --junit - and --json would both write to standard output\n"},
      {{"runs", "wait", "12", "--junit", "-"},
       "morvend runs wait: --junit -: standard output carries the wait's digest; give a file "
       "name\n"},
      {{"runs", "wait", "12", "--junit"}, "morvend runs wait: --junit: a file name\n"},
      {{"runs", "start", "demo", "--junit", "r.xml"},
       "morvend runs start: --junit writes the report after the wait: add --wait\n"},
  };
  for (const auto& c : cases) {
    auto r = run(c.words);
    EXPECT_EQ(r.code, 2) << c.words.back();
    EXPECT_EQ(r.err, c.err);
  }
  // Every bad form is rejected before any request reaches the portal.
  EXPECT_TRUE(portal.requests().empty());
}

}  // namespace
