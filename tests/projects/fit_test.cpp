// The fit of scenarios against the quota: `projects fit` and the warning
// that `runs start` prints for the scenarios it started.
#include "harness/run.hpp"

using namespace morvend_test;
using portal_double::Json;

namespace {

// Builds one scenario of the fit answer. Every scenario here has the same VMs, VM count, cores and
// disk, so name, at_once, manual and RAM are all that tell them apart; the default 2560 MB prints
// as 2.5 GB.
Json scenario(const std::string& name, int at, bool manual = false, int ram = 2560) {
  return Json{{"scenario", name}, {"vms", {"app", "gw"}}, {"vm_count", 2},
              {"cores", 4},       {"ram_mb", ram},        {"disk_gb", 20},
              {"manual", manual}, {"at_once", at},        {"binding", "test cores"}};
}

// Wraps scenarios in a fit answer for project p with parallel 4 and two limits. The project's
// cores of 0 prints as "no limit", and the organization limit carries only a label, so every
// figure on its line prints as "no limit".
Json fitAnswer(Json scenarios) {
  return Json{
      {"project", "p"},
      {"parallel", 4},
      {"limits",
       Json::array(
           {{{"label", "project p"}, {"vms", 6}, {"cores", 0}, {"ram_gb", 48}, {"disk_gb", 400}},
            {{"label", "organization acme"}}})},
      {"scenarios", std::move(scenarios)}};
}

// Fixture with the portal double; each test registers the answers it needs.
class FitTest : public PortalTest {};

// Equal scenarios fold into one line that names the first three and then "...": a, b, c, d and e
// make one line. That line stands where a was first seen, ahead of huge, and the rest keep their
// order.
TEST_F(FitTest, GroupsEqualScenariosInFirstSeenOrder) {
  // An at_once of -1 prints "no limit binds". The unknown_template flag adds the note in brackets,
  // and it is all that keeps odd from folding with solo, which has the same figures.
  Json unknown = scenario("odd", -1);
  unknown["unknown_template"] = true;
  // 8192 MB prints as 8.0 GB; the RAM and at_once of 3 keep it out of the group.
  Json big = scenario("huge", 3, false, 8192);
  portal.on("GET", "/api/projects/p/fit",
            portal_double::json(fitAnswer(
                Json::array({scenario("a", 2), big, scenario("b", 2), scenario("c", 2), unknown,
                             scenario("d", 2), scenario("e", 2), scenario("solo", -1)}))));
  auto r = run({"projects", "fit", "p"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(
      r.out,
      "test quota, project p: VMs 6, cores no limit, RAM 48 GB, disk 400 GB\n"
      "test quota, organization acme: VMs no limit, cores no limit, RAM no limit, disk no limit\n"
      "parallel: 4 (scenarios of one run at once, if the quota and the lab have room)\n"
      "5 scenarios (a, b, c, ...): 2 VM(s) with the gateway, 4 cores, 2.5 GB RAM, 20 GB disk: 2 at "
      "once (test cores)\n"
      "huge: 2 VM(s) with the gateway, 4 cores, 8.0 GB RAM, 20 GB disk: 3 at once (test cores)\n"
      "odd: 2 VM(s) with the gateway, 4 cores, 2.5 GB RAM, 20 GB disk: no limit binds (a template "
      "not in the lab "
      "yet: its own size not counted)\n"
      "solo: 2 VM(s) with the gateway, 4 cores, 2.5 GB RAM, 20 GB disk: no limit binds\n");
}

// The first body gives ram_mb as 1.0e0, which the text report fails to read ("cannot unmarshal
// number"), so it exits 1 with nothing on stdout.
TEST_F(FitTest, NeverFitsIsExitOneButJsonIsTheAnswerAsReceived) {
  const std::string body =
      R"({"project":"p","parallel":1,"scenarios":[{"scenario":"a","at_once":0,"binding":"test RAM","ram_mb":1.0e0},)"
      R"({"scenario":"b","at_once":0,"binding":"test RAM"}],"extra":1.50})";
  portal.on("GET", "/api/projects/p/fit", portal_double::text(body, 200, "application/json"));
  auto text = run({"projects", "fit", "p"});
  EXPECT_EQ(text.code, 1);
  EXPECT_TRUE(text.err.starts_with("morvend projects fit: json: cannot unmarshal number"))
      << text.err;
  EXPECT_EQ(text.out, "");
  std::string clean = body;
  // Cuts the 15 characters of ,"ram_mb":1.0e0, which leaves a body the text report can read.
  clean.replace(clean.find(R"(,"ram_mb":1.0e0)"), 15, "");
  portal.on("GET", "/api/projects/q/fit", portal_double::text(clean, 200, "application/json"));
  // Both scenarios have at_once 0 and the same binding, so they fold into one NEVER FITS line.
  // Absent figures print as 0, the answer has no limits so no quota lines are printed, and a
  // scenario that never fits makes the exit 1.
  auto report = run({"projects", "fit", "q"});
  EXPECT_EQ(report.code, 1);
  EXPECT_EQ(report.out,
            "parallel: 1 (scenarios of one run at once, if the quota and the lab have room)\n"
            "2 scenarios (a, b, ...): 0 VM(s) with the gateway, 0 cores, 0.0 GB RAM, 0 GB disk: "
            "NEVER FITS (test RAM): "
            "the run fails it at once\n"
            "make the scenarios that never fit smaller (fewer or smaller VMs, fewer cores:) or ask "
            "your organization's "
            "admins for more quota\n");
  // With --json the body comes back byte for byte, with "extra" and 1.50 kept, plus a newline. The
  // exit is 0 even though scenarios never fit.
  auto json = run({"projects", "--json", "fit", "q"});
  EXPECT_EQ(json.code, 0) << json.err;
  EXPECT_EQ(json.out, clean + "\n");
}

// The file's text is not valid YAML (a tab-indented line), yet it is posted as {"yaml": text}
// without being parsed. With --file the fit is a POST, not a GET.
TEST_F(FitTest, FileIsSentAsTextUnparsed) {
  const std::string yaml = "scenarios:\n  boot: {vms: [app]}\n\t: not yaml at all \"<&>\n";
  auto file = tmp.write("morvend.yaml", yaml);
  portal.on("POST", "/api/projects/p/fit", portal_double::json(fitAnswer(Json::array())));
  for (std::vector<std::string> args :
       {std::vector<std::string>{"projects", "fit", "--file", file.string(), "p"},
        {"projects", "fit", "p", "--file=" + file.string()}}) {
    // Clears the log so each form of the flag is checked for its own single request.
    portal.clearRequests();
    auto r = run(args);
    EXPECT_EQ(r.code, 0) << r.err;
    ASSERT_EQ(portal.requests().size(), 1u);
    EXPECT_EQ(portal.requests()[0].json(), Json({{"yaml", yaml}}));
  }
  // Clears the log so the final check covers only the three failing reads.
  portal.clearRequests();
  auto missing = run({"projects", "fit", "p", "--file", (tmp / "nope.yaml").string()});
  EXPECT_EQ(missing.code, 1);
  EXPECT_EQ(missing.err, "morvend projects fit: open " + (tmp / "nope.yaml").string() +
                             ": no such file or directory\n");
  // A directory is no file to size: an error, not an empty file sent.
  auto dir = run({"projects", "fit", "p", "--file", tmp.path().string()});
  EXPECT_EQ(dir.code, 1);
  EXPECT_EQ(dir.err, "morvend projects fit: read " + tmp.path().string() + ": is a directory\n");
  // /dev/zero never ends; the read stops at the 32 MiB cap with an error instead of sending.
  auto endless = run({"projects", "fit", "p", "--file", "/dev/zero"});
  EXPECT_EQ(endless.code, 1);
  EXPECT_EQ(endless.err,
            "morvend projects fit: read /dev/zero: over 32 MiB, too large for a project file\n");
  // None of the three failing reads reached the portal.
  EXPECT_TRUE(portal.requests().empty());
}

// No project, two projects, only --json, or --file with no project: each is exit 2 with the usage
// line and no request. A portal error is exit 1, as status, path and message.
TEST_F(FitTest, WordCountsAndPortalErrors) {
  const std::string usage =
      "usage: morvend projects fit <project> [--file morvend.yaml] [--json]\n";
  for (std::vector<std::string> args : {std::vector<std::string>{"projects", "fit"},
                                        {"projects", "fit", "a", "b"},
                                        {"projects", "fit", "--json"},
                                        {"projects", "fit", "--file", "x"}}) {
    auto r = run(args);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, usage);
  }
  EXPECT_TRUE(portal.requests().empty());
  portal.on("GET", "/api/projects/p/fit", portal_double::error(404, "no project p"));
  auto r = run({"projects", "fit", "p", "--json"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "morvend projects fit: 404 Not Found /api/projects/p/fit: no project p\n");
}

// Every test starts run 5 and reads the fit. Four scenarios have at_once 0, so they never fit; two
// of those, boot-slow and manual, are manual. Only "fits" has room.
class StartFitTest : public PortalTest {
 protected:
  StartFitTest() {
    portal.on("POST", "/api/runs", portal_double::json(Json{{"id", 5}}));
    portal.on("GET", "/api/runs/5", portal_double::json(Json{{"id", 5}, {"status", "running"}}));
    portal.on("GET", "/api/projects/p/fit",
              portal_double::json(fitAnswer(Json::array(
                  {scenario("boot", 0), scenario("boot.bios", 0), scenario("boot-slow", 0, true),
                   scenario("net", 0), scenario("fits", 2), scenario("manual", 0, true)}))));
  }
  // The line printed on stderr for each started scenario that never fits.
  static std::string warning(const std::string& name) {
    return "morvend: scenario " + name +
           " needs 4 cores, 2.5 GB RAM, 2 VM(s): more than the whole quota (test cores); it fails "
           "at once (morvend "
           "projects fit p)\n";
  }
};

// Each case pairs the start flags with the never-fitting scenarios that get a warning. A bare name
// also covers the names that go on from it with "." or "-", and the empty entry between the commas
// adds nothing. A plain start leaves out the manual ones, while "*" and --full take them in.
// "fits" gets no warning.
TEST_F(StartFitTest, WarnsAboutTheStartedScenariosThatNeverFit) {
  struct Case {
    std::vector<std::string> flags;
    std::vector<std::string> named;
  } cases[] = {
      {{"--only", "boot"}, {"boot", "boot.bios", "boot-slow"}},
      {{"--only=boot*"}, {"boot", "boot.bios", "boot-slow"}},
      {{"--only", "net,,boot.bios"}, {"boot.bios", "net"}},
      {{"--only", "*"}, {"boot", "boot.bios", "boot-slow", "net", "manual"}},
      {{}, {"boot", "boot.bios", "net"}},
      {{"--full"}, {"boot", "boot.bios", "boot-slow", "net", "manual"}},
      {{"--only", "fits"}, {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"runs", "start", "p"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    auto r = run(args);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "5\n");
    std::string want;
    for (const auto& n : c.named) want += warning(n);
    // Warnings follow the fit answer's order, not the flags: "net,,boot.bios" warns for boot.bios
    // before net.
    EXPECT_EQ(r.err, want) << (c.flags.empty() ? "" : c.flags.back());
  }
}

// A second portal, named through MORVEND_URL, fails the fit with 500. The start still exits 0,
// prints its id and writes nothing on stderr, and the fit is asked exactly once.
TEST_F(StartFitTest, AFailingFitIsSilentAndKeepsTheExitCode) {
  portal_double::PortalDouble other;
  other.on("POST", "/api/runs", portal_double::json(Json{{"id", 6}}));
  other.on("GET", "/api/runs/6", portal_double::json(Json{{"id", 6}, {"status", "running"}}));
  other.on("GET", "/api/projects/p/fit", portal_double::error(500, "fit broke"));
  auto r = run({"runs", "start", "p"}, {.env = {{"MORVEND_URL", other.url()}}});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "6\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(other.requests("GET", "/api/projects/p/fit").size(), 1u);
}

}  // namespace
