// Quotas and release settings: one read, the words checked, one write.
#include "harness/run.hpp"

using namespace morvend_test;
using portal_double::Json;

namespace {

// The fixture adds nothing of its own: each test uses the portal double, run and tmp from
// PortalTest.
class QuotaReleaseTest : public PortalTest {};

// This is the expected printout when the project's answer has no quotas key at all. Every limit
// reads "no limit", every use reads 0, and runs reads "3 (the default)". RAM use always prints
// with one decimal place.
const std::string noLimits =
    "quota runner VMs 0 of no limit, RAM 0.0 of no limit GB, disk 0 of no limit GB, cores 0 of no "
    "limit\n"
    "quota test   VMs 0 of no limit, RAM 0.0 of no limit GB, disk 0 of no limit GB, cores 0 of no "
    "limit\n"
    "quota internet: no limit Mbit/s\nquota runs at once: 3 (the default)\n";

// A plain read needs exactly one request, a GET, and must never write.
TEST_F(QuotaReleaseTest, QuotaWithoutSettingsPrintsTheLines) {
  portal.on("GET", "/api/projects/p", portal_double::json(Json{{"name", "p"}}));
  auto r = run({"projects", "quota", "p"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, noLimits);
  EXPECT_EQ(portal.requests().size(), 1u);
}

// Two answers are registered for the same GET. The printout matches the second one, so the first
// answers the read before the PUT and the second answers the fresh read after it.
TEST_F(QuotaReleaseTest, QuotaSendsTheWholeMapThenReadsAfresh) {
  portal.on("GET", "/api/projects/p",
            portal_double::json(Json{{"quotas", {{"runner_vms", 1}, {"test_cores", 32}}}}));
  portal.on("GET", "/api/projects/p",
            portal_double::json(Json{{"quotas",
                                      {{"runner_vms", 1},
                                       {"test_cores", 32},
                                       {"test_ram_gb", 24},
                                       {"runs", 0},
                                       {"internet_mbps", 0}}},
                                     {"quota_use", {{"runner", {{"vms", 1}, {"ram_mb", 2560}}}}}}));
  portal.on("PUT", "/api/projects/p/quotas", portal_double::json(Json::object()));
  // Settings are applied left to right, so the later test.disk=-0 replaces +5 and is sent as 0.
  // The GB suffix on ram is accepted. runs=0 and internet=0 are sent as real zeros, not dropped.
  auto r = run({"projects", "quota", "p", "test.ram=24GB", "runs=0", "internet=0", "test.disk=+5",
                "test.disk=-0"});
  EXPECT_EQ(r.code, 0) << r.err;
  // The runner's RAM use comes from ram_mb: 2560 / 1024 = 2.5. The new limit of 24 prints with no
  // decimal, while use prints as 0.0. A runs value of 0 prints as the default 3, and an internet
  // value of 0 prints as no limit.
  EXPECT_EQ(
      r.out,
      "quota runner VMs 1 of 1, RAM 2.5 of no limit GB, disk 0 of no limit GB, cores 0 of no "
      "limit\n"
      "quota test   VMs 0 of no limit, RAM 0.0 of 24 GB, disk 0 of no limit GB, cores 0 of 32\n"
      "quota internet: no limit Mbit/s\nquota runs at once: 3 (the default)\n");
  auto puts = portal.requests("PUT", "/api/projects/p/quotas");
  ASSERT_EQ(puts.size(), 1u);
  // The PUT body is the whole merged map with sorted keys. It holds the runner_vms and test_cores
  // read from the portal plus the four new settings, not just the changed ones.
  EXPECT_EQ(
      puts[0].body,
      R"({"internet_mbps":0,"runner_vms":1,"runs":0,"test_cores":32,"test_disk_gb":0,"test_ram_gb":24})");
  // Two GETs in total: one before the write and one afterwards for the printout.
  EXPECT_EQ(portal.requests("GET", "/api/projects/p").size(), 2u);
}

// Each bad setting sits between two valid ones. It must still fail the whole command with exit 2,
// print nothing on stdout and send no PUT.
TEST_F(QuotaReleaseTest, BadQuotaSettingsExitTwoAfterTheReadWithoutAWrite) {
  portal.on("GET", "/api/projects/p", portal_double::json(Json{{"name", "p"}}));
  // A malformed class setting is echoed back in quotes, and this text follows it.
  const std::string classMsg =
      ": use runner|test . vms|ram|disk|cores = number (GB for ram and disk; cores: vCPUs of all "
      "the class's VMs "
      "together)\n";
  // A bare "runs" with no "=" gets the runs message, not the class message. A tab in a value is
  // shown escaped as \t. The JSON key form test_ram_gb is refused.
  struct Case {
    std::string setting, err;
  } cases[] = {
      {"runs=", "morvend projects quota: runs=<pipeline runs at once> (0: the default, 3)\n"},
      {"runs", "morvend projects quota: runs=<pipeline runs at once> (0: the default, 3)\n"},
      {"runs=x3", "morvend projects quota: runs=<pipeline runs at once> (0: the default, 3)\n"},
      {"internet=fast", "morvend projects quota: internet=<Mbit/s> (0: no limit)\n"},
      {"test.ram=", "morvend projects quota: \"test.ram=\"" + classMsg},
      {"test.ram", "morvend projects quota: \"test.ram\"" + classMsg},
      {"gpu.ram=4", "morvend projects quota: \"gpu.ram=4\"" + classMsg},
      {"test.gpus=4", "morvend projects quota: \"test.gpus=4\"" + classMsg},
      {"test_ram_gb=4", "morvend projects quota: \"test_ram_gb=4\"" + classMsg},
      {"test.ram=\t", "morvend projects quota: \"test.ram=\\t\"" + classMsg},
  };
  for (const auto& c : cases) {
    auto r = run({"projects", "quota", "p", "test.vms=2", c.setting, "test.cores=9"});
    EXPECT_EQ(r.code, 2) << c.setting;
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
  }
  // The path argument works as a prefix here: "/" matches every PUT.
  EXPECT_TRUE(portal.requests("PUT", "/").empty());
}

// A refused write exits 1. The message gives the status code, its reason phrase, the path and the
// portal's text.
TEST_F(QuotaReleaseTest, QuotaRefusedByThePortalIsExitOne) {
  portal.on("GET", "/api/projects/p", portal_double::json(Json{{"name", "p"}}));
  portal.on("PUT", "/api/projects/p/quotas",
            portal_double::error(409, "more than the organization's"));
  auto r = run({"projects", "quota", "p", "test.vms=99"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err,
            "morvend projects quota: 409 Conflict /api/projects/p/quotas: more than the "
            "organization's\n");
  EXPECT_EQ(r.out, "");
  // No handler is registered for "nope", so the double answers the read with 404, and the command
  // stops there.
  auto missing = run({"projects", "quota", "nope"});
  EXPECT_EQ(missing.code, 1);
  EXPECT_TRUE(missing.err.starts_with("morvend projects quota: 404 Not Found /api/projects/nope:"))
      << missing.err;
}

// The PUT handler echoes the request minus release_images. This shows that the printed line comes
// from the portal's answer, not from what was sent.
TEST_F(QuotaReleaseTest, ReleaseShowsOrSetsOnlyTheNamedSetting) {
  portal.on("GET", "/api/projects/p",
            portal_double::json(Json{{"release_images", "*.img"}, {"release_runs", "fast full"}}));
  portal.on("PUT", "/api/projects/p/release", [](const portal_double::Request& q) {
    Json answer = q.json();
    answer.erase("release_images");  // an absent key prints as ""
    return portal_double::json(answer);
  });
  auto show = run({"projects", "release", "p"});
  EXPECT_EQ(show.code, 0) << show.err;
  EXPECT_EQ(show.out, "on a new release: import \"*.img\", then run \"fast full\"\n");
  struct Case {
    std::vector<std::string> words;
    std::string body;
  } cases[] = {
      {{"--runs", ""}, R"({"release_images":"*.img","release_runs":""})"},
      {{"--runs=fast full"}, R"({"release_images":"*.img","release_runs":"fast full"})"},
      {{"--images=", "--runs", "boot"}, R"({"release_images":"","release_runs":"boot"})"},
      {{"--runs", "a", "--images", "x y"}, R"({"release_images":"x y","release_runs":"a"})"},
  };
  for (const auto& c : cases) {
    // Requests are cleared so that each case finds exactly its own single PUT.
    portal.clearRequests();
    std::vector<std::string> args = {"projects", "release", "p"};
    args.insert(args.end(), c.words.begin(), c.words.end());
    auto r = run(args);
    EXPECT_EQ(r.code, 0) << r.err;
    ASSERT_EQ(portal.requests("PUT", "/").size(), 1u);
    EXPECT_EQ(portal.requests("PUT", "/").at(0).body, c.body);
    Json sent = Json::parse(c.body);
    // import always prints as "" because the handler removed that key. run prints whatever
    // release_runs was sent.
    EXPECT_EQ(r.out, "on a new release: import \"\", then run \"" +
                         sent["release_runs"].get<std::string>() + "\"\n");
  }
}

// Each bad word list still reads the project first. The usage error therefore follows a successful
// GET, and no PUT is ever sent.
TEST_F(QuotaReleaseTest, ReleaseUsageComesOnlyAfterASuccessfulRead) {
  const std::string usage =
      "usage: morvend projects release <name> [--images \"glob ...\"] [--runs \"scenario,...\" | "
      "--runs \"\"]\n";
  portal.on("GET", "/api/projects/p", portal_double::json(Json{{"name", "p"}}));
  // The cases are a stray word, --runs with no value, and --runs with one word too many.
  for (std::vector<std::string> extra :
       {std::vector<std::string>{"extra"}, {"--runs"}, {"--runs", "a", "b"}}) {
    std::vector<std::string> args = {"projects", "release", "p"};
    args.insert(args.end(), extra.begin(), extra.end());
    auto r = run(args);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, usage);
  }
  EXPECT_TRUE(portal.requests("PUT", "/").empty());
  EXPECT_EQ(portal.requests("GET", "/api/projects/p").size(), 3u);
  // With an unknown project, the read's 404 is reported instead of the usage text for the stray
  // "extra".
  auto missing = run({"projects", "release", "gone", "extra"});
  EXPECT_EQ(missing.code, 1);
  EXPECT_TRUE(missing.err.starts_with("morvend projects release: 404 Not Found")) << missing.err;
}

}  // namespace
