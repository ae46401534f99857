/*
 * Builds every read-only page of a demo run from its view alone, with no state of its own.
 * scenariosOf picks the scenarios from the args, and ended gates the results. netDown, which is
 * just the failed status, picks the failing network answers and the slower boot. Output, scenario
 * list, checks, results, failure digest, search and comparison all go through these same helpers,
 * so they agree with each other. demoFollow routes a sub path to the matching page, and the pages
 * that compare runs expect all to be oldest first.
 */
#include "double/demo_follow.hpp"

#include <cctype>
#include <map>
#include <regex>
#include <sstream>

namespace portal_double {

namespace {

// Cancelled, queued and running runs have not ended, so they get no results.
bool ended(const DemoRunView& r) {
  return r.status == "passed" || r.status == "failed";
}

// Takes the comma list after a space-led only=, up to the next space, skipping empty names. For
// example, demo main only=boot,,network x gives boot and network. Without only=, both scenarios
// run, and demo only= runs none.
std::vector<std::string> scenariosOf(std::string_view args) {
  auto at = args.find(" only=");
  if (at == std::string_view::npos) return {"boot", "network"};
  std::string_view list = args.substr(at + 6);
  list = list.substr(0, list.find(' '));
  std::vector<std::string> names;
  std::stringstream in{std::string(list)};
  for (std::string name; std::getline(in, name, ',');) {
    if (!name.empty()) names.push_back(name);
  }
  return names;
}

bool runs(const DemoRunView& r, std::string_view scenario) {
  for (const auto& s : scenariosOf(r.args)) {
    if (s == scenario) return true;
  }
  return false;
}

// A failed run lost its network; boot also got slower on the lab that day.
bool netDown(const DemoRunView& r) {
  return r.status == "failed";
}
// Boot time in seconds and its text form, chosen together so the output and the results quote the
// same number.
double bootSeconds(const DemoRunView& r) {
  return netDown(r) ? 12.4 : 10.1;
}
std::string bootText(const DemoRunView& r) {
  return netDown(r) ? "12.4" : "10.1";
}

const char* ipRoute =
    "default via 10.0.2.2 dev eth0 linkdown\n10.0.2.0/24 dev eth0 proto kernel scope link\n";

// Empty until the run has ended, or when it does not run the scenario; only network can fail, and
// only on a failed run.
std::string resultOf(const DemoRunView& r, std::string_view scenario) {
  if (!ended(r) || !runs(r, scenario)) return "";
  return scenario == "network" && netDown(r) ? "FAIL" : "PASS";
}

Json scenarioJson(const DemoRunView& r) {
  Json list = Json::array();
  // A queued run lists nothing; a running one lists its scenarios with an empty result and took_s
  // 0.
  if (r.status == "queued") return list;
  for (const auto& name : scenariosOf(r.args)) {
    std::string result = resultOf(r, name);
    bool fail = result == "FAIL";
    // boot takes 60 plus the boot time, so 70.1 or 72.4 seconds.
    double took = name == "boot" ? 60 + bootSeconds(r) : (fail ? 38.2 : 41.0);
    list.push_back({{"scenario", name},
                    {"result", result},
                    {"error", fail ? "check ping gateway failed" : ""},
                    {"took_s", result.empty() ? 0.0 : took}});
  }
  return list;
}

Json checksJson(const DemoRunView& r) {
  Json checks = Json::array();
  if (!ended(r)) return checks;
  // duration_ms truncates the boot time to whole milliseconds.
  if (runs(r, "boot")) {
    checks.push_back({{"scenario", "boot"},
                      {"step", "first-login"},
                      {"name", "login prompt"},
                      {"result", "PASS"},
                      {"reason", "after " + bootText(r) + "s"},
                      {"duration_ms", static_cast<long long>(bootSeconds(r) * 1000)}});
  }
  if (runs(r, "network")) {
    bool down = netDown(r);
    checks.push_back({{"scenario", "network"},
                      {"step", "ping"},
                      {"name", "ping gateway"},
                      {"result", down ? "FAIL" : "PASS"},
                      {"reason", down ? "no route to host\n  (10.0.2.2 unreachable)" : ""},
                      {"duration_ms", down ? 3012 : 41}});
  }
  return checks;
}

Json resultsJson(const DemoRunView& r) {
  Json steps = Json::array();
  if (r.status != "queued") {
    // Adds one step; an empty result becomes JSON null rather than an empty string.
    auto step = [&](const char* scenario, const char* name, const std::string& result,
                    long long read, long long write) {
      Json s = {{"scenario", scenario}, {"name", name}, {"started_at", "2026-12-16T10:00:05Z"}};
      s["result"] = result.empty() ? Json(nullptr) : Json(result);
      s["disk_read"] = read;
      s["disk_write"] = write;
      steps.push_back(s);
    };
    if (runs(r, "boot")) {
      // install and configure pass once the run has ended and stay null while it runs.
      step("boot", "install", ended(r) ? "PASS" : "", 5452595, 360448);
      step("boot", "first-login", resultOf(r, "boot"), 1048576, 4096);
    }
    if (runs(r, "network")) {
      step("network", "configure", ended(r) ? "PASS" : "", 20480, 2048);
      step("network", "ping", resultOf(r, "network"), 0, 0);
    }
  }
  Json benches = Json::array();
  // The boot-time bench appears only on an ended run that booted.
  if (ended(r) && runs(r, "boot")) {
    benches.push_back({{"scenario", "boot"},
                       {"step", "first-login"},
                       {"name", "boot time"},
                       {"value", bootSeconds(r)},
                       {"unit", "s"}});
  }
  return Json{{"steps", steps}, {"checks", checksJson(r)}, {"benches", benches}};
}

Json detailJson(const DemoRunView& r) {
  Json evidence = Json::array();
  Json timing = Json::object();
  // Evidence and timing exist only after the end; each scenario run gets the same two timing
  // parts, 20 and 40 seconds.
  if (ended(r)) {
    if (runs(r, "network")) {
      evidence.push_back({{"scenario", "network"},
                          {"name", "ip-route.txt"},
                          {"size", std::string(ipRoute).size()}});
    }
    for (const auto& name : scenariosOf(r.args)) {
      timing[name] = Json::array({{{"part", "clone VMs"}, {"kind", "lab"}, {"seconds", 20}},
                                  {{"part", "script"}, {"kind", "project"}, {"seconds", 40}}});
    }
  }
  return Json{{"scenarios", scenarioJson(r)}, {"evidence", evidence}, {"timing", timing}};
}

// With all oldest first, the last match is the newest passed run older than id, and 0 when there
// is none. For example, runs 100 passed and 101 failed give 100 for run 102.
long long lastPassedBefore(const std::vector<DemoRunView>& all, long long id) {
  long long best = 0;
  for (const auto& r : all) {
    if (r.id < id && r.status == "passed") best = r.id;
  }
  return best;
}

Json explainJson(const std::vector<DemoRunView>& all, const DemoRunView& r) {
  Json failures = Json::array();
  int passed = 0, failed = 0;
  // Before the end no result is PASS and nothing counts as failed; once ended, any result other
  // than PASS becomes a failure with the fixed network digest.
  for (const auto& s : scenarioJson(r)) {
    if (s["result"] == "PASS") {
      ++passed;
      continue;
    }
    if (!ended(r)) continue;
    ++failed;
    failures.push_back(
        {{"scenario", s["scenario"]},
         {"result", s["result"]},
         {"side", "project"},
         {"error", s["error"]},
         {"first_failed_step", "ping"},
         {"failed_checks",
          {{{"step", "ping"},
            {"name", "ping gateway"},
            {"result", "FAIL"},
            {"reason", "no route to host"},
            {"runs", 5},
            {"fails", 0},
            {"last_pass", lastPassedBefore(all, r.id)},
            {"verdict", "new"}}}},
         {"log", {"network: ping 10.0.2.2", "ping: connect: No route to host"}},
         {"excerpts",
          {{{"file", "ip-route.txt"}, {"lines", {"default via 10.0.2.2 dev eth0 linkdown"}}}}},
         {"out_of_memory", Json::array()},
         {"evidence", {{{"name", "ip-route.txt"}, {"size", std::string(ipRoute).size()}}}}});
  }
  long long baseline = lastPassedBefore(all, r.id);
  Json moved = Json::array();
  // Boot time counts as moved only against a passing baseline, on a failed run that booted; the
  // change is 12.4 / 10.1 - 1, about 0.228.
  if (baseline != 0 && ended(r) && netDown(r) && runs(r, "boot")) {
    moved.push_back({{"scenario", "boot"},
                     {"name", "boot time"},
                     {"unit", "s"},
                     {"was", 10.1},
                     {"now", 12.4},
                     {"change", 12.4 / 10.1 - 1}});
  }
  return Json{{"id", r.id},           {"project", "demo"},    {"status", r.status},
              {"error", ""},          {"passed", passed},     {"failed", failed},
              {"baseline", baseline}, {"failures", failures}, {"benches_moved", moved}};
}

// Decodes a query part: plus becomes a space and %XX a byte, so a%2Fb+c gives a/b c. A percent
// sign without two hex digits after it is kept as it is.
std::string unescape(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%' && i + 2 < s.size() &&
               std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
               std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
      out += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Pairs without = are dropped, and a later duplicate key replaces an earlier one.
std::map<std::string, std::string> queryOf(std::string_view query) {
  std::map<std::string, std::string> values;
  std::stringstream in{std::string(query)};
  for (std::string pair; std::getline(in, pair, '&');) {
    auto eq = pair.find('=');
    if (eq != std::string::npos)
      values[unescape(pair.substr(0, eq))] = unescape(pair.substr(eq + 1));
  }
  return values;
}

// getline drops each newline and adds no empty last line for a trailing newline.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Searches the output (sections "== scenario") and, on request, the text
// evidence, as the portal does, with context lines.
Response grepAnswer(const DemoRunView& r, const Request& req) {
  // A missing re reads as an empty pattern, which matches every line.
  auto q = queryOf(req.query);
  std::regex re;
  try {
    re = std::regex(q["re"]);
  } catch (const std::regex_error& e) {
    return error(400, std::string("bad regexp: ") + e.what());
  }
  int context = q.contains("context") ? std::atoi(q["context"].c_str()) : 0;
  Json matches = Json::array();
  auto search = [&](const std::string& source, const std::vector<std::string>& lines,
                    bool sections) {
    std::string section;
    for (size_t i = 0; i < lines.size(); ++i) {
      // The header line sets the section before the filter, so it counts as part of its own
      // section. Lines before the first header have no section and are skipped whenever a scenario
      // is asked for.
      if (sections && lines[i].starts_with("== ")) section = lines[i].substr(3);
      if (!q["scenario"].empty() && sections && section != q["scenario"]) continue;
      if (!std::regex_search(lines[i], re)) continue;
      Json before = Json::array(), after = Json::array();
      for (size_t k = i >= static_cast<size_t>(context) ? i - context : 0; k < i; ++k)
        before.push_back(lines[k]);
      for (size_t k = i + 1; k < lines.size() && k <= i + context; ++k) after.push_back(lines[k]);
      // Line numbers are 1-based.
      matches.push_back({{"source", source},
                         {"line", i + 1},
                         {"text", lines[i]},
                         {"before", before},
                         {"after", after}});
    }
  };
  search("output", linesOf(demoOutput(r)), true);
  // The route evidence is searched only on request, once the run has ended, and only when it ran
  // network.
  if (q["evidence"] == "1" && ended(r) && runs(r, "network"))
    search("ip-route.txt", linesOf(ipRoute), false);
  return json(Json{{"matches", matches}, {"truncated", false}});
}

Response diffAnswer(const std::vector<DemoRunView>& all, const DemoRunView& from,
                    std::string_view toId) {
  const DemoRunView* to = nullptr;
  for (const auto& r : all) {
    // Ids compare as decimal text, so 0102 does not find run 102.
    if (std::to_string(r.id) == toId) to = &r;
  }
  if (!to) return error(404, "no such run");
  Json scenarios = Json::array(), checks = Json::array(), moved = Json::array();
  for (const char* name : {"boot", "network"}) {
    // Only scenarios whose result differs are listed, each with its took_s from both runs, or 0
    // when a run lacks the scenario.
    std::string was = resultOf(from, name), now = resultOf(*to, name);
    if (was != now) {
      double wasS = 0, nowS = 0;
      for (const auto& s : scenarioJson(from))
        if (s["scenario"] == name) wasS = s["took_s"];
      for (const auto& s : scenarioJson(*to))
        if (s["scenario"] == name) nowS = s["took_s"];
      scenarios.push_back(
          {{"scenario", name}, {"was", was}, {"now", now}, {"was_s", wasS}, {"now_s", nowS}});
    }
  }
  // Walks the target run's checks; was stays empty when the earlier run has no check of that name.
  for (const auto& c : checksJson(*to)) {
    std::string was;
    for (const auto& old : checksJson(from))
      if (old["name"] == c["name"]) was = old["result"];
    if (was != c["result"]) {
      std::string reason = c["reason"];
      if (auto cut = reason.find('\n'); cut != std::string::npos)
        reason.resize(cut);  // its first line
      checks.push_back({{"scenario", c["scenario"]},
                        {"name", c["name"]},
                        {"was", was},
                        {"now", c["result"]},
                        {"reason", reason}});
    }
  }
  // For example, going from a passed run at 10.1 s to a failed one at 12.4 s gives one moved bench
  // with a change of about 0.228.
  if (ended(from) && ended(*to) && runs(from, "boot") && runs(*to, "boot") &&
      bootSeconds(from) != bootSeconds(*to)) {
    moved.push_back({{"scenario", "boot"},
                     {"name", "boot time"},
                     {"unit", "s"},
                     {"was", bootSeconds(from)},
                     {"now", bootSeconds(*to)},
                     {"change", bootSeconds(*to) / bootSeconds(from) - 1}});
  }
  // Counts the three lists. Baseline run 100 against a failed run of both scenarios reads 1
  // scenario(s), 1 check(s) changed, 1 benchmark(s) moved.
  std::string summary = std::to_string(scenarios.size()) + " scenario(s), " +
                        std::to_string(checks.size()) + " check(s) changed, " +
                        std::to_string(moved.size()) + " benchmark(s) moved";
  return json(Json{{"summary", summary},
                   {"scenarios", scenarios},
                   {"checks", checks},
                   {"benches_moved", moved}});
}

}  // namespace

// True whenever network is among the scenarios, so an only= list without network passes.
bool demoFails(std::string_view args) {
  for (const auto& s : scenariosOf(args)) {
    if (s == "network") return true;
  }
  return false;
}

// Grows with the status: nothing while queued, and the build and boot install lines before the
// end. Once ended, it adds the login time, the network section and the done line.
std::string demoOutput(const DemoRunView& r) {
  if (r.status == "queued") return "";
  std::string out = "== build\nbuilding demo... ok\n";
  if (runs(r, "boot")) {
    out += "== boot\nboot: install image... ok\n";
    if (ended(r)) out += "boot: login prompt after " + bootText(r) + "s\n";
  }
  if (!ended(r)) return out;
  if (runs(r, "network")) {
    out += "== network\nnetwork: configure eth0 dhcp... ok\nnetwork: ping 10.0.2.2\n";
    out += netDown(r) ? "ping: connect: No route to host\nnetwork: check ping gateway: FAIL (no "
                        "route to host)\n"
                      : "64 bytes from 10.0.2.2: icmp_seq=1 ttl=64 time=0.4 ms\nnetwork: check "
                        "ping gateway: PASS\n";
  }
  return out + "== done: " + r.status + "\n";
}

Response demoFollow(const std::vector<DemoRunView>& all, const DemoRunView& run,
                    std::string_view sub, const Request& req) {
  if (sub == "detail") return json(detailJson(run));
  if (sub == "results") return json(resultsJson(run));
  if (sub == "explain") return json(explainJson(all, run));
  // pauses is always an empty list; any unknown sub is a 404.
  if (sub == "pauses") return json(Json::array());
  if (sub == "grep") return grepAnswer(run, req);
  if (sub.starts_with("diff/")) return diffAnswer(all, run, sub.substr(5));
  return error(404, "no such page");
}

}  // namespace portal_double
