/*
 * Checks the `lab` commands against a portal double: the overview table built from /api/lab and
 * each host's latest hourly sample, the --json form, reading and changing host and storage
 * settings, the history and disks lookups, and drain. LabTest runs the built binary and checks its
 * exit code, stdout and stderr, and settings changes by the exact PUT body the double records.
 * DrainWaitTest calls cmdLab and labDrain in this process on a fake clock, so waits of minutes
 * take no real time.
 */
#include "lab/lab.hpp"
#include "harness/in_process.hpp"
#include "harness/run.hpp"

using namespace morvend_test;
using portal_double::Json;

namespace {

class LabTest : public PortalTest {
 protected:
  // Sample lab: pve1 has every key, pve2 is not usable, pve3 is offline with no sizes, and most
  // VMs carry only an id and a kind, to show how blanks print.
  Json lab() {
    return {{"hosts",
             {{{"node", "pve1"},
               {"usable", true},
               {"online", true},
               {"total_mb", 262144},
               {"used_mb", 102400},
               {"test_mb", 51200},
               {"test_max_mb", 204800},
               {"max_ram_pct", 80},
               {"ram_floor_gb", nullptr}},
              {{"node", "pve2"}, {"usable", false}, {"online", true}, {"total_mb", 131072}},
              {{"node", "pve3"}, {"usable", true}, {"online", false}}}},
            {"storages",
             {{{"node", "pve1"},
               {"storage", "nvme"},
               {"usable", true},
               {"class", "fast"},
               {"total_gb", 2000},
               {"free_gb", 1500},
               {"test_alloc_gb", 300},
               {"test_max_gb", 1000},
               {"max_pct", 90},
               {"floor_gb", 50}}}},
            {"vms",
             {{{"id", 101},
               {"name", "run-7-runner"},
               {"kind", "runner"},
               {"node", "pve1"},
               {"status", "running"},
               {"mem_mb", 4096},
               {"disk_gb", 20},
               {"run", "#7"}},
              {{"id", 102}, {"kind", "test"}},
              {{"id", 103}, {"kind", "test"}},
              {{"id", 900}, {"kind", "template"}}}}};
  }
};

// MB print as GB divided by 1024: 102400/262144 becomes 100/256 and 51200/204800 becomes 50/200. A
// host not usable shows "unused", one not online "offline". CPU, MEM and IO come from the host's
// last sample, "b": 42.4 shows 42%, 61.6 shows 62% and 0.25 shows 0.2% with one decimal; pve2's
// empty history and pve3's absent one show zeros.
TEST_F(LabTest, ViewPrintsHostsStoragesAndVMsByKind) {
  portal.on("GET", "/api/lab", portal_double::json(lab()));
  portal.on(
      "GET", "/api/hosts/history?range=1h",
      portal_double::json({{"pve1",
                            {{{"t", "a"}, {"cpu", 1}, {"mem", 2}, {"io", 3}},
                             {{"t", "b"}, {"cpu", 42.4}, {"mem", 61.6}, {"io", 0.25}, {"net", 9}}}},
                           {"pve2", Json::array()}}));
  // Extra arguments such as "--all" and "stray" do not fail the command.
  auto r = run({"lab", "--all", "stray"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(
      r.out,
      "HOST     STATE   RAM USED/TOTAL    TESTS/LIMIT          CPU    MEM   IO PSI\n"
      "pve1     online  100/256 GB        50/200 GB            42%    62%     0.2%\n"
      "pve2     unused  0/128 GB          0/0 GB                0%     0%     0.0%\n"
      "pve3     offline 0/0 GB            0/0 GB                0%     0%     0.0%\n"
      "\n"
      "HOST     STORAGE        CLASS USE    FREE/TOTAL       TESTS/LIMIT\n"
      "pve1     nvme           fast  yes    1500/2000 GB     300/1000 GB\n"
      "\n"
      "morvend VMs: 1 runner, 1 template, 2 test\n"
      "  101    run-7-runner                     runner    pve1    running   4096 MB   20 GB #7\n"
      "  102                                     test                           0 MB    0 GB \n"
      "  103                                     test                           0 MB    0 GB \n"
      "  900                                     template                       0 MB    0 GB \n");

  // --json adds "now", each host's last sample whole, with keys the table skips such as net; a
  // host whose history is empty gets no entry.
  auto j = run({"lab", "--json"});
  EXPECT_EQ(j.code, 0) << j.err;
  auto v = Json::parse(j.out);
  EXPECT_EQ(v["now"]["pve1"]["t"], "b");
  EXPECT_EQ(v["now"]["pve1"]["net"], 9);
  EXPECT_FALSE(v["now"].contains("pve2"));
  EXPECT_EQ(v["vms"].size(), 4u);
  EXPECT_TRUE(j.out.starts_with(
      "{\n  \"hosts\": [\n    {\n      \"node\": \"pve1\",\n      \"usable\": true,"));
}

// "now" is an empty object because no history is served here; the top-level keys come out as
// hosts, now, storages, vms.
TEST_F(LabTest, JsonPrintsTheThreeListsAsReceived) {
  // A key the client does not know, numbers a decode would rewrite, a host
  // without most keys (nothing filled in), a null list and a missing one.
  portal.on(
      "GET", "/api/lab",
      portal_double::text(R"({"hosts": [{"node": "pve1", "gpu": {"k": 1e2},)"
                          R"( "total_mb": 123456789012345678901234567890}], "storages": null})",
                          200, "application/json"));
  auto r = run({"lab", "--json"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "{\n"
            "  \"hosts\": [\n"
            "    {\n"
            "      \"node\": \"pve1\",\n"
            "      \"gpu\": {\n"
            "        \"k\": 1e2\n"
            "      },\n"
            "      \"total_mb\": 123456789012345678901234567890\n"
            "    }\n"
            "  ],\n"
            "  \"now\": {},\n"
            "  \"storages\": null,\n"
            "  \"vms\": null\n"
            "}\n");
}

// Kind counts print as "count kind" texts sorted as texts, so "10 test" comes before "12 template"
// and "3 runner". A 500 from history does not fail the command; the host's CPU, MEM and IO show
// zeros.
TEST_F(LabTest, VMsByKindSortAsTextsAndAFailedHistoryLeavesZeros) {
  Json many = {{"hosts", {{{"node", "h"}, {"online", true}, {"usable", true}}}},
               {"vms", Json::array()}};
  for (int i = 0; i < 3; ++i) many["vms"].push_back({{"kind", "runner"}});
  for (int i = 0; i < 12; ++i) many["vms"].push_back({{"kind", "template"}});
  for (int i = 0; i < 10; ++i) many["vms"].push_back({{"kind", "test"}});
  portal.on("GET", "/api/lab", portal_double::json(many));
  portal.on("GET", "/api/hosts/history?range=1h", portal_double::error(500, "no samples"));
  auto r = run({"lab"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(
      r.out.find("h        online  0/0 GB            0/0 GB                0%     0%     0.0%\n") !=
      std::string::npos)
      << r.out;
  EXPECT_TRUE(r.out.ends_with("morvend VMs: 10 test, 12 template, 3 runner\n")) << r.out;
}

// With no hosts and no VMs, the count line is a dash after the empty tables.
TEST_F(LabTest, NoVMs) {
  portal.on("GET", "/api/lab", portal_double::json({{"hosts", nullptr}}));
  EXPECT_TRUE(run({"lab"}).out.ends_with("\n\nmorvend VMs: -\n"));
}

// A failed /api/lab exits 1, with status, path and the portal's message after "morvend lab: ".
TEST_F(LabTest, LabFailure) {
  portal.on("GET", "/api/lab", portal_double::error(403, "admins only"));
  auto r = run({"lab"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "morvend lab: 403 Forbidden /api/lab: admins only\n");
}

// Without key=value pairs `lab host` prints only the host's setting keys (max_ram_pct, node,
// ram_floor_gb, usable), none of its sizes or state.
TEST_F(LabTest, HostAndStorageSettingsShownAndSet) {
  portal.on("GET", "/api/lab", portal_double::json(lab()));
  auto shown = run({"lab", "host", "pve1"});
  EXPECT_EQ(shown.code, 0) << shown.err;
  EXPECT_EQ(shown.out,
            "{\n  \"max_ram_pct\": 80,\n  \"node\": \"pve1\",\n  \"ram_floor_gb\": null,\n  "
            "\"usable\": true\n}\n");

  portal.on("PUT", "/api/settings/storages/pve1/nvme", portal_double::json({{"ok", true}}));
  // Setting a storage sends its setting keys, the given ones changed, as compact JSON with sorted
  // keys; free and total sizes are left out.
  auto set = run({"lab", "storage", "pve1", "nvme", "usable=false"});
  EXPECT_EQ(set.code, 0) << set.err;
  EXPECT_EQ(set.out, "{\n  \"ok\": true\n}\n");
  EXPECT_EQ(
      portal.requests("PUT", "/").at(0).body,
      R"({"class":"fast","floor_gb":50,"max_pct":90,"node":"pve1","storage":"nvme","usable":false})");

  portal.on("PUT", "/api/settings/hosts/pve1", portal_double::json(Json::object()));
  // A value takes the type of the key's current value: max_ram_pct, a number, gets 75.5, while
  // ram_floor_gb, null, gets the text "80".
  EXPECT_EQ(run({"lab", "host", "pve1", "ram_floor_gb=80", "max_ram_pct=75.5"}).code, 0);
  EXPECT_EQ(portal.requests("PUT", "/api/settings/hosts/").at(0).body,
            R"({"max_ram_pct":75.5,"node":"pve1","ram_floor_gb":"80","usable":true})");
}

// Usage errors exit 2 and an unknown host or storage exits 1 (pve2 has no storage nvme). Values
// are checked before anything is sent: true or false for usable, a number for max_ram_pct, and
// only the listed keys.
TEST_F(LabTest, HostAndStorageErrors) {
  portal.on("GET", "/api/lab", portal_double::json(lab()));
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string err;
  } cases[] = {
      {{"lab", "host"},
       2,
       "usage: morvend lab host <node> [key=value...] | lab storage <node> <storage> "
       "[key=value...]\n"},
      {{"lab", "storage", "pve1"},
       2,
       "usage: morvend lab host <node> [key=value...] | lab storage <node> <storage> "
       "[key=value...]\n"},
      {{"lab", "host", "nope"}, 1, "morvend lab: no such host\n"},
      {{"lab", "storage", "pve2", "nvme"}, 1, "morvend lab: no such storage\n"},
      {{"lab", "host", "pve1", "usable=maybe"}, 2, "morvend lab host: usable: true or false\n"},
      {{"lab", "host", "pve1", "max_ram_pct=lots"}, 2, "morvend lab host: max_ram_pct: a number\n"},
      {{"lab", "host", "pve1", "color=red"},
       2,
       "morvend lab host: \"color=red\": give key=value, keys: max_ram_pct, ram_floor_gb, "
       "usable\n"},
  };
  for (const auto& c : cases) {
    auto r = run(c.args);
    EXPECT_EQ(r.code, c.code) << c.args.back();
    EXPECT_EQ(r.err, c.err) << c.args.back();
  }
  // None of the failing cases got as far as a PUT.
  EXPECT_TRUE(portal.requests("PUT", "/").empty());
  portal.on("PUT", "/api/settings/hosts/pve1", portal_double::error(409, "busy"));
  // "usable=0" passes the check, since the command goes on to the PUT; the portal's 409 then
  // becomes exit 1.
  auto r = run({"lab", "host", "pve1", "usable=0"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "morvend lab host: 409 Conflict /api/settings/hosts/pve1: busy\n");
}

// `history` keeps range=1h under --7d and changes only for --24h; `disks` sends no range without a
// flag and range=7d with --7d, past the extra "x".
TEST_F(LabTest, HistoryPathsFollowTheirOwnFlags) {
  // Every GET gets the same body with keys out of order, so the expected output shows nested keys
  // printed sorted at two-space indents.
  portal.onPrefix("GET", "/api/", [](const portal_double::Request&) {
    return portal_double::json({{"b", 1}, {"a", {{"z", 1}, {"y", 2}}}});
  });
  struct Case {
    std::vector<std::string> args;
    std::string target;
  } cases[] = {
      {{"lab", "history"}, "/api/hosts/history?range=1h"},
      {{"lab", "history", "--7d"}, "/api/hosts/history?range=1h"},
      {{"lab", "history", "--24h"}, "/api/hosts/history?range=24h"},
      {{"lab", "disks", "--24h"}, "/api/disks/history"},
      {{"lab", "disks", "x", "--7d"}, "/api/disks/history?range=7d"},
  };
  for (const auto& c : cases) {
    portal.clearRequests();
    auto r = run(c.args);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "{\n  \"a\": {\n    \"y\": 2,\n    \"z\": 1\n  },\n  \"b\": 1\n}\n");
    EXPECT_EQ(portal.requests().at(0).target, c.target) << c.args.back();
  }
}

TEST_F(LabTest, DrainOnceAndItsUsage) {
  portal.on("GET", "/api/drain", portal_double::json({{"draining", true}, {"running", {4, 9}}}));
  portal.on("PUT", "/api/drain", portal_double::json(Json::object()));
  // With no on or off, drain only reads and prints the state.
  auto once = run({"lab", "drain"});
  EXPECT_EQ(once.code, 0) << once.err;
  EXPECT_EQ(once.out, "draining: true; runs going: [4 9]\n");
  EXPECT_TRUE(portal.requests("PUT", "/").empty());

  // The trailing "later" is accepted; off sends {"on":false}.
  auto off = run({"lab", "drain", "off", "later"});
  EXPECT_EQ(off.code, 0) << off.err;
  EXPECT_EQ(portal.requests("PUT", "/api/drain").at(0).body, R"({"on":false})");

  portal.clearRequests();
  // An unknown word is a usage error before any request.
  auto bad = run({"lab", "drain", "maybe"});
  EXPECT_EQ(bad.code, 2);
  EXPECT_EQ(bad.err, "usage: morvend lab drain [on|off] [--wait 30m]\n");
  EXPECT_TRUE(portal.requests().empty());
}

// The waiting loop, in this process on a fake clock.
class DrainWaitTest : public InProcessTest {};

// The double answers the three registered GETs in turn. With a poll every 10 s, the third poll, at
// 20 s, finds no run going and ends the wait; the state is printed once, from that last poll,
// after the PUT turned draining on.
TEST_F(DrainWaitTest, EndsAsSoonAsNoRunIsGoing) {
  portal.on("PUT", "/api/drain", portal_double::json(Json::object()));
  portal.on("GET", "/api/drain", portal_double::json({{"draining", true}, {"running", {5}}}));
  portal.on("GET", "/api/drain", portal_double::json({{"draining", true}, {"running", {5}}}));
  portal.on("GET", "/api/drain",
            portal_double::json({{"draining", true}, {"running", Json::array()}}));
  auto start = clock.now();
  // cmdLab takes the arguments after "lab".
  EXPECT_EQ(morvend::cmdLab(ctx, {"drain", "on", "--wait", "30m"}), 0);
  EXPECT_EQ(io.out(), "draining: true; runs going: []\n");
  EXPECT_EQ(clock.now() - start, std::chrono::seconds(20));
  EXPECT_EQ(portal.requests("GET", "/api/drain").size(), 3u);
  EXPECT_EQ(portal.requests("PUT", "/api/drain").at(0).body, R"({"on":true})");
}

TEST_F(DrainWaitTest, TimeUpWithRunsGoingIsExitOne) {
  portal.on("GET", "/api/drain", portal_double::json({{"draining", true}, {"running", {5, 6}}}));
  auto start = clock.now();
  // Called directly, labDrain takes "--wait=30s" as well as the split form; with no on or off it
  // sends no PUT.
  EXPECT_EQ(morvend::labDrain(ctx, {"--wait=30s"}), 1);
  EXPECT_EQ(io.out(), "draining: true; runs going: [5 6]\n");
  // Polls at 0, 10, 20 and 30 s are within the limit; the one at 40 s ends it.
  EXPECT_EQ(clock.now() - start, std::chrono::seconds(40));
  EXPECT_EQ(portal.requests("GET", "/api/drain").size(), 5u);
}

// The first poll still shows a run and the second fails, which ends the wait with exit 1 long
// before its hour.
TEST_F(DrainWaitTest, AFailedPollEndsTheWait) {
  portal.on("GET", "/api/drain", portal_double::json({{"running", {5}}}));
  portal.on("GET", "/api/drain", portal_double::error(502, "bad gateway"));
  EXPECT_EQ(morvend::labDrain(ctx, {"--wait", "1h"}), 1);
  EXPECT_EQ(io.err(), "morvend lab drain: 502 Bad Gateway /api/drain: bad gateway\n");
}

}  // namespace
