/*
 * Tests two commands against the portal double: `projects usage` through morvend::projectsUsage
 * with the fixture's ctx and io, and `usage` through the run() harness. Each test registers a
 * canned body or error for a GET target and runs the command with its words. It then checks the
 * printed table or JSON and the exit code: 0 on success, 1 on a portal failure and 2 for the usage
 * line. It also checks the exact request target, which shows how flags became query parameters and
 * how names were percent-encoded. report builds the body shared by the projects usage tests.
 */
#include "projects/usage.hpp"
#include "harness/in_process.hpp"
#include "harness/run.hpp"

using namespace morvend_test;
using portal_double::Json;

namespace {

// `projects usage` is reached through the projects family; here it is called
// directly, in this process, against the double.
class ProjectsUsageTest : public InProcessTest {};

// Builds a projects usage body with month totals, one full day and one day holding only its date.
// When withSizes is set it adds two scenario rows, the second lacking kind, peaks and suggestions,
// so absent fields fall back to the printer's defaults.
Json report(bool withSizes) {
  Json r = {{"month_start", "2026-11-01"},
            {"month",
             {{"credit_h", 123.6},
              {"runs", 14},
              {"booked_mem_gbh", 3},
              {"used_mem_gbh", 2.2},
              {"booked_core_h", 0},
              {"used_core_h", 5},
              {"internet_bytes", 1610612736},
              {"evidence_bytes", 1073741824},
              {"checkpoint_bytes", 536870912},
              {"image_bytes", 0}}},
            {"days",
             {{{"day", "2026-11-02"},
               {"credit_h", 4.25},
               {"runs", 2},
               {"booked_mem_gbh", 10},
               {"used_mem_gbh", 5},
               {"booked_core_h", 4},
               {"used_core_h", 1},
               {"net_bytes", 1610612736},
               {"internet_bytes", 1}},
              {{"day", "2026-11-03"}}}}};
  if (withSizes) {
    r["sizes"] = {{{"scenario", "boot"},
                   {"role", "client"},
                   {"kind", "test"},
                   {"vms", 5},
                   {"booked_mem_gb", 4},
                   {"peak_mem_gb", 3.97},
                   {"booked_cores", 2},
                   {"peak_cores", 1.5},
                   {"suggest_mem_gb", 5.2},
                   {"suggest_cores", 3}},
                  {{"scenario", "net"},
                   {"role", "server"},
                   {"vms", 1},
                   {"booked_mem_gb", 16},
                   {"booked_cores", 8}}};
  }
  return r;
}

TEST_F(ProjectsUsageTest, PrintsTheMonthTheDaysAndTheSizes) {
  portal.on("GET", "/api/projects/demo/usage?days=30", portal_double::json(report(true)));
  ASSERT_EQ(morvend::projectsUsage(ctx, {"demo"}), 0) << io.err();
  // Month line: 123.6 credit hours print as 124, and RAM is 2.2 of 3 booked GBh, so 73%. No booked
  // core hours gives CPU -. Internet 1610612736 bytes is 1.5 GB, and stored is evidence 1073741824
  // plus checkpoint 536870912 bytes with image 0, so also 1.5 GB. On 2026-11-02, 4.25 prints as
  // 4.2, RAM 5/10 is 50% and CPU 1/4 is 25%. The bare day prints zeros and dashes. For sizes,
  // boot's peak of 3.97 shows as 4.0 and its 5 VMs get the report's suggestion; net, with 1 VM and
  // no peaks, shows 0.0 and an empty suggest column.
  EXPECT_EQ(
      io.out(),
      "since 2026-11-01: 124 credits, 14 runs; RAM used 73% of booked, CPU -; internet 1.5 GB; "
      "stored 1.5 GB\n"
      "\n"
      "day         credits  runs  RAM used  CPU used   net GB   stored\n"
      "2026-11-02      4.2     2       50%       25%      1.5      0.0\n"
      "2026-11-03      0.0     0         -         -      0.0      0.0\n"
      "\n"
      "scenario sizes, last 14 days (peak = highest use seen; a suggestion is the peak + 30%, "
      "after 3+ VMs):\n"
      "scenario                     role        VMs  RAM peak/booked CPU peak/booked  suggest\n"
      "boot                         client        5     4.0/4.0   GB     1.5/2       memory 5.2 "
      "GB, cores 3\n"
      "net                          server        1     0.0/16.0  GB     0.0/8       \n");
}

TEST_F(ProjectsUsageTest, NoSizesEndsAfterTheDays) {
  portal.on("GET", "/api/projects/demo/usage?days=30", portal_double::json(report(false)));
  ASSERT_EQ(morvend::projectsUsage(ctx, {"demo"}), 0);
  // Without a sizes key nothing follows the last day row: no blank line and no sizes header.
  EXPECT_TRUE(
      io.out().ends_with("2026-11-03      0.0     0         -         -      0.0      0.0\n"))
      << io.out();
}

TEST_F(ProjectsUsageTest, WordsAndDays) {
  // Every target under /api/projects/ answers {}, so only the request target is checked, and an
  // empty report still exits 0.
  portal.onPrefix("GET", "/api/projects/",
                  [](const portal_double::Request&) { return portal_double::json({}); });
  // The cases fix the word rules. The default is 30 days, and --days may come before or after the
  // project. A word after the project is ignored. A value that is not wholly a number gives 0,
  // while one leading + is accepted. --days with no value keeps 30. The project is
  // percent-encoded: a space becomes %20 and a slash %2F.
  struct Case {
    morvend::Words words;
    std::string target;
  } cases[] = {
      {{"p"}, "/api/projects/p/usage?days=30"},
      {{"--days", "7", "p"}, "/api/projects/p/usage?days=7"},
      {{"p", "--days", "7", "extra"}, "/api/projects/p/usage?days=7"},
      {{"p", "--days", "x"}, "/api/projects/p/usage?days=0"},
      {{"p", "--days", "7x"}, "/api/projects/p/usage?days=0"},
      {{"p", "--days", "+7"}, "/api/projects/p/usage?days=7"},
      {{"p", "--days", "+-7"}, "/api/projects/p/usage?days=0"},
      {{"a b/c", "--json"}, "/api/projects/a%20b%2Fc/usage?days=30"},
      {{"p", "--days"}, "/api/projects/p/usage?days=30"},
  };
  for (const auto& c : cases) {
    // Cleared each turn so that at(0) is this case's own request.
    portal.clearRequests();
    EXPECT_EQ(morvend::projectsUsage(ctx, c.words), 0) << c.target;
    EXPECT_EQ(portal.requests().at(0).target, c.target);
  }
}

TEST_F(ProjectsUsageTest, JsonUsageAndFailure) {
  portal.on("GET", "/api/projects/demo/usage?days=30", portal_double::json(report(false)));
  // With --json the report is printed as JSON; absent sizes read back as empty, and the first key
  // is days.
  ASSERT_EQ(morvend::projectsUsage(ctx, {"--json", "demo"}), 0);
  auto printed = Json::parse(io.out());
  EXPECT_EQ(printed["month"]["runs"], 14);
  EXPECT_TRUE(printed["sizes"].empty());
  EXPECT_EQ(printed.begin().key(), "days");

  // With no project, with or without other flags, the command prints the usage line to stderr and
  // exits 2 before any request.
  EXPECT_EQ(morvend::projectsUsage(ctx, {"--json"}), 2);
  EXPECT_EQ(morvend::projectsUsage(ctx, {"--days", "3"}), 2);
  EXPECT_EQ(io.err(), std::string("usage: morvend projects usage <project> [--days N] [--json]\n") +
                          "usage: morvend projects usage <project> [--days N] [--json]\n");
  // Only the --json demo call above reached the double.
  EXPECT_EQ(portal.requests().size(), 1u);

  portal.on("GET", "/api/projects/x/usage?days=30", portal_double::error(403, "members only"));
  // A portal error exits 1 and prints the status, its reason phrase, the target and the body's
  // message.
  EXPECT_EQ(morvend::projectsUsage(ctx, {"x"}), 1);
  EXPECT_TRUE(io.err().ends_with(
      "morvend projects usage: 403 Forbidden /api/projects/x/usage?days=30: members only\n"));
}

class UsageTest : public PortalTest {};

TEST_F(UsageTest, ReportOverAllProjectsWithTotal) {
  portal.on(
      "GET", "/api/usage/report?from=2026-11-01&to=2026-11-30",
      portal_double::json({{"from", "2026-11-01"},
                           {"to", "2026-11-30"},
                           {"projects",
                            {{{"project", "demo"},
                              {"credit_h", 100.4},
                              {"runs", 3},
                              {"booked_mem_gbh", 4},
                              {"used_mem_gbh", 1},
                              {"disk_gbh", 12.5},
                              {"internet_bytes", 1073741824},
                              {"image_bytes", 107374182}},
                             {{"project", "a-very-long-project-name"}, {"credit_h", 0.4}}}}}));
  auto r = run({"usage", "--to", "2026-11-30", "--from", "2026-11-01"});
  EXPECT_EQ(r.code, 0) << r.err;
  // For demo, 100.4 prints as 100 and RAM 1 of 4 booked is 25%. With no booked cores CPU is -.
  // Disk 12.5 GBh prints as 12. 1073741824 internet bytes is 1.0 GB, and 107374182 image bytes are
  // 0.1 GB stored. The long name overflows its column and shifts its row. The total is 100.4 + 0.4
  // = 100.8, printed as 101.
  EXPECT_EQ(
      r.out,
      "2026-11-01 to 2026-11-30 (credits as set in the global settings, Billing)\n"
      "\n"
      "project                credits  runs  RAM used  CPU used   disk GBh internet GB  stored GB\n"
      "demo                       100     3       25%         -         12         1.0        0.1\n"
      "a-very-long-project-name         0     0         -         -          0         0.0        "
      "0.0\n"
      "total                      101\n");
}

TEST_F(UsageTest, WordPairs) {
  portal.onPrefix("GET", "/api/usage/",
                  [](const portal_double::Request&) { return portal_double::json({}); });
  // With no flags the query is empty. One stray word is ignored, but two are refused. A repeated
  // --from keeps the last value. & and = in a value are percent-encoded. --days is not a flag of
  // this command.
  struct Case {
    std::vector<std::string> args;
    std::string target;  // empty: the usage line, exit 2
  } cases[] = {
      {{"usage"}, "/api/usage/report?"},
      {{"usage", "x"}, "/api/usage/report?"},
      {{"usage", "--json", "--from", "a b", "--from", "2026-10-01"},
       "/api/usage/report?from=2026-10-01"},
      {{"usage", "--to", "2026-10-31&x=1"}, "/api/usage/report?to=2026-10-31%26x%3D1"},
      {{"usage", "x", "y"}, ""},
      {{"usage", "--from", "a", "--json", "--days", "3"}, ""},
  };
  for (const auto& c : cases) {
    portal.clearRequests();
    auto r = run(c.args);
    if (c.target.empty()) {
      EXPECT_EQ(r.code, 2);
      EXPECT_EQ(r.err,
                "usage: morvend usage [--from YYYY-MM-DD] [--to YYYY-MM-DD] [--json]   every "
                "project's use (admins; "
                "default this month)\n");
      EXPECT_TRUE(portal.requests().empty());
      continue;
    }
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(portal.requests().at(0).target, c.target);
  }
  // Even from an empty body, --json prints from, to and projects, in that order, with empty
  // values.
  auto j = run({"usage", "--json"});
  EXPECT_EQ(j.out, "{\n  \"from\": \"\",\n  \"to\": \"\",\n  \"projects\": []\n}\n");
}

TEST_F(UsageTest, PortalFailure) {
  // The no-flag call asks for a target ending in a bare ?, so the error is registered on exactly
  // that target.
  portal.on("GET", "/api/usage/report?", portal_double::error(403, "admins only"));
  auto r = run({"usage"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "morvend usage: 403 Forbidden /api/usage/report?: admins only\n");
}

}  // namespace
