// Black-box: runs grep and runs diff.
#include "harness/run.hpp"

using namespace morvend_test;
using portal_double::Json;
using Words = std::vector<std::string>;

namespace {

class GrepDiffTest : public PortalTest {};

// Query parameters come out sorted by name, with spaces as '+' and '&', '=', '/', '%', '^' and ':'
// percent-escaped. The run id is escaped as a path segment, so 2/5 becomes 2%2F5. An empty
// --scenario or -C drops its parameter, while -C=0 keeps context=0. --evidence becomes evidence=1,
// and options may come before the positional words.
TEST_F(GrepDiffTest, GrepSendsASortedEscapedQuery) {
  struct Case {
    std::vector<std::string> args;
    std::string target;
  } cases[] = {
      {{"25", "No space left", "--scenario", "boot", "-C", "2"},
       "/api/runs/25/grep?context=2&re=No+space+left&scenario=boot"},
      {{"--evidence", "25", "--scenario=a b", "x&y=1/2%", "-C=0"},
       "/api/runs/25/grep?context=0&evidence=1&re=x%26y%3D1%2F2%25&scenario=a+b"},
      {{"2/5", "^E:", "--scenario", "", "-C", ""}, "/api/runs/2%2F5/grep?re=%5EE%3A"},
  };
  for (const auto& c : cases) {
    portal.clearRequests();
    Words args = {"runs", "grep"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // Only the request target is checked; no answer is registered for these paths, so the exit
    // code is not looked at.
    auto r = run(args);
    auto reqs = portal.requests();
    ASSERT_EQ(reqs.size(), 1u) << c.target;
    EXPECT_EQ(reqs[0].target, c.target);
  }
}

TEST_F(GrepDiffTest, GrepPrintsMatchesWithContextAndSeparators) {
  portal.on("GET", "/api/runs/25/grep?re=x",
            portal_double::json(
                Json{{"matches",
                      {{{"source", "output"}, {"line", 3}, {"text", "x one"}},
                       {{"source", "output"}, {"line", 5}, {"text", "x two"}},
                       {{"source", "dmesg.txt"},
                        {"line", 10},
                        {"text", "x three"},
                        {"before", {"a", "b"}},
                        {"after", {"c"}}},
                       {{"source", "output"}, {"line", 40}, {"text", "x four"}, {"after", {"d"}}},
                       {{"source", "output"}, {"line", 50}, {"text", "x five"}}}},
                     {"truncated", true}}));
  auto r = run({"runs", "grep", "25", "x"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "output:3: x one\n"
            "output:5: x two\n"
            "--\n"
            "dmesg.txt:8- a\n"
            "dmesg.txt:9- b\n"
            "dmesg.txt:10: x three\n"
            "dmesg.txt:11- c\n"
            "--\n"
            "output:40: x four\n"
            "output:41- d\n"
            "output:50: x five\n");
  // A truncated answer adds this note on stderr, naming 300 as the limit.
  EXPECT_EQ(r.err, "(only the first 300 matches: narrow the expression or add --scenario)\n");
}

TEST_F(GrepDiffTest, AFirstMatchWithContextHasNoSeparatorBeforeIt) {
  portal.on(
      "GET", "/api/runs/25/grep?context=1&re=x",
      portal_double::json(Json{
          {"matches", {{{"source", "output"}, {"line", 1}, {"text", "x"}, {"after", {"y"}}}}}}));
  auto r = run({"runs", "grep", "25", "x", "-C", "1"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "output:1: x\noutput:2- y\n");
  EXPECT_EQ(r.err, "");
}

// No matches means exit 1 with nothing printed. With --json the answer is printed as received plus
// a newline, and the exit is 0 even though it is empty.
TEST_F(GrepDiffTest, GrepWithoutMatchesExitsOneButNotInJson) {
  const std::string answer = R"({"matches": [], "truncated": false})";
  portal.on("GET", "/api/runs/25/grep?re=x", portal_double::text(answer, 200, "application/json"));
  portal.on("GET", "/api/runs/25/grep?evidence=1&re=x",
            portal_double::text(answer, 200, "application/json"));
  auto none = run({"runs", "grep", "25", "x"});
  EXPECT_EQ(none.code, 1);
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.err, "");
  auto json = run({"runs", "grep", "25", "x", "--evidence", "--json"});
  EXPECT_EQ(json.code, 0);
  EXPECT_EQ(json.out, answer + "\n");
}

// A server error prints the command, the status, the request target and the server's message, with
// exit 1. Too few or too many positional words give usage and exit 2 without any request, and a
// leading --json is not taken as the id.
TEST_F(GrepDiffTest, GrepErrorsAndUsage) {
  portal.on("GET", "/api/runs/25/grep?re=%28", portal_double::error(400, "bad regexp: missing )"));
  auto bad = run({"runs", "grep", "25", "("});
  EXPECT_EQ(bad.code, 1);
  EXPECT_EQ(bad.err,
            "morvend runs grep: 400 Bad Request /api/runs/25/grep?re=%28: bad regexp: missing )\n");
  const std::string usage =
      "usage: morvend runs grep <id> <regexp> [--scenario s] [-C n] [--evidence] [--json]\n";
  for (auto args : {Words{"runs", "grep"}, Words{"runs", "grep", "25"},
                    Words{"runs", "grep", "25", "x", "y"}, Words{"runs", "grep", "--json", "25"}}) {
    portal.clearRequests();
    auto r = run(args);
    EXPECT_EQ(r.code, 2) << args.back();
    EXPECT_EQ(r.err, usage);
    EXPECT_TRUE(portal.requests().empty());
  }
}

// A line given as a string prints as 0, and a truncated value that is not a boolean does not fail
// the command. The matches that decoded are still printed, with exit 0.
TEST_F(GrepDiffTest, GrepOfAnAnswerThatDoesNotDecodePrintsWhatDid) {
  portal.on(
      "GET", "/api/runs/25/grep?re=x",
      portal_double::json(Json{{"matches", {{{"source", "output"}, {"line", "3"}, {"text", "x"}}}},
                               {"truncated", "yes"}}));
  auto r = run({"runs", "grep", "25", "x"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "output:0: x\n");
}

// Empty or missing results print as "-", and seconds use the shortest form, such as 130 or 1e-07.
// The change is a fraction printed as a whole signed percent, so 0.25 is +25% and -0.005 is -0%.
TEST_F(GrepDiffTest, DiffPrintsSummaryAndChangesWithDashes) {
  portal.on(
      "GET", "/api/runs/23/diff/25",
      portal_double::json(Json{
          {"summary", "2 scenarios changed, 1 check, 1 benchmark"},
          {"scenarios",
           {{{"scenario", "boot"},
             {"was", "PASS"},
             {"now", "FAIL"},
             {"was_s", 61.5},
             {"now_s", 130}},
            {{"scenario", "new"}, {"was", ""}, {"now", "PASS"}, {"was_s", 0}, {"now_s", 1e-7}}}},
          {"checks",
           {{{"scenario", "boot"},
             {"name", "login"},
             {"was", "PASS"},
             {"now", "FAIL"},
             {"reason", "timeout"}},
            {{"scenario", "boot"}, {"name", "gone"}, {"was", "PASS"}}}},
          {"benches_moved",
           {{{"scenario", "boot"},
             {"name", "boot time"},
             {"unit", "s"},
             {"was", 10},
             {"now", 12.5},
             {"change", 0.25}},
            {{"scenario", "io"},
             {"name", "read"},
             {"unit", "MB/s"},
             {"was", 200},
             {"now", 199},
             {"change", -0.005}}}}}));
  auto r = run({"runs", "diff", "23", "25"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "2 scenarios changed, 1 check, 1 benchmark\n"
            "scenario boot: PASS (61.5s) -> FAIL (130s)\n"
            "scenario new: - (0s) -> PASS (1e-07s)\n"
            "check boot/login: PASS -> FAIL: timeout\n"
            "check boot/gone: PASS -> -\n"
            "bench boot/boot time: 10 -> 12.5 s (+25%)\n"
            "bench io/read: 200 -> 199 MB/s (-0%)\n");
}

TEST_F(GrepDiffTest, DiffJsonErrorsAndUsage) {
  const std::string answer = R"({"summary":"nothing changed","scenarios":null})";
  // A space in the id is escaped as %20 in the path, where grep's query used '+'.
  portal.on("GET", "/api/runs/a%20b/diff/25", portal_double::text(answer, 200, "application/json"));
  portal.on("GET", "/api/runs/1/diff/2", portal_double::error(404, "no run 2"));
  auto json = run({"runs", "diff", "--json", "a b", "25"});
  EXPECT_EQ(json.code, 0) << json.err;
  EXPECT_EQ(json.out, answer + "\n");
  auto text = run({"runs", "diff", "a b", "25"});
  // With scenarios null, the text form prints only the summary.
  EXPECT_EQ(text.out, "nothing changed\n");
  auto missing = run({"runs", "diff", "1", "2"});
  EXPECT_EQ(missing.code, 1);
  EXPECT_EQ(missing.err, "morvend runs diff: 404 Not Found /api/runs/1/diff/2: no run 2\n");
  portal.clearRequests();
  for (auto args :
       {Words{"runs", "diff"}, Words{"runs", "diff", "23"}, Words{"runs", "diff", "1", "2", "3"}}) {
    auto r = run(args);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, "usage: morvend runs diff <from-id> <to-id> [--json]\n");
  }
  // Requests were cleared before the usage cases, so this shows that none of them sent anything.
  EXPECT_TRUE(portal.requests().empty());
}

}  // namespace
