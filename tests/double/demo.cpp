#include "double/demo.hpp"

#include <chrono>
#include <mutex>

namespace portal_double {

namespace {

using Clock = std::chrono::steady_clock;

struct DemoRun {
  long long id;
  std::string args;
  std::string startedBy = "demo-user";
  Clock::time_point created = Clock::now();
  bool cancelled = false;
};

struct DemoState {
  std::mutex mu;
  std::vector<DemoRun> runs;
  long long next = 101;
};

// Queued for a second, running for three, then a result: a run whose args
// name the scenario "flaky" fails, every other one passes.
Json runJson(const DemoRun& r, bool withOutput) {
  auto age = Clock::now() - r.created;
  std::string status = "queued";
  std::string output;
  if (r.cancelled) {
    status = "cancelled";
  } else if (age > std::chrono::seconds(4)) {
    status = r.args.find("flaky") != std::string::npos ? "failed" : "passed";
  } else if (age > std::chrono::seconds(1)) {
    status = "running";
  }
  if (status != "queued") {
    output = "== build\nbuilding demo... ok\n== boot\nboot: login prompt after 12.4s\n";
    if (status == "failed") output += "== flaky\ncheck network: FAIL (no route to host)\n";
    if (status == "passed" || status == "failed") output += "== done: " + status + "\n";
  }
  Json j = {{"id", r.id},           {"kind", "pipeline"},
            {"args", r.args},       {"status", status},
            {"started_by", r.startedBy}, {"started_at", "2026-12-16T10:00:00Z"},
            {"error", ""},          {"output", withOutput ? output : ""},
            {"stalled", false},     {"stall_s", 0},
            {"last_line", status == "queued" ? "waiting for a free runner" : ""},
            {"output_bytes", output.size()}};
  return j;
}

}  // namespace

void installDemo(PortalDouble& portal) {
  auto state = std::make_shared<DemoState>();
  portal.on("GET", "/api/runs", [state](const Request&) {
    std::lock_guard lock(state->mu);
    Json runs = Json::array();
    for (auto it = state->runs.rbegin(); it != state->runs.rend(); ++it) runs.push_back(runJson(*it, false));
    return json(Json{{"runs", runs}});
  });
  portal.on("POST", "/api/runs", [state, &portal](const Request& req) {
    Json body = req.json();
    std::string args = body.value("args", "");
    if (!args.starts_with("demo")) return error(404, "no such project");
    std::lock_guard lock(state->mu);
    state->runs.push_back(DemoRun{state->next++, args});
    addDemoEvidence(portal, state->runs.back().id);
    return json(Json{{"id", state->runs.back().id}});
  });
  portal.onPrefix("GET", "/api/runs/", [state](const Request& req) {
    std::string rest = req.path.substr(std::string("/api/runs/").size());
    long long id = std::atoll(rest.c_str());
    std::lock_guard lock(state->mu);
    for (const auto& r : state->runs) {
      if (r.id == id) return json(runJson(r, req.query.find("output=0") == std::string::npos));
    }
    return error(404, "no such run");
  });
  portal.onPrefix("POST", "/api/runs/", [state](const Request& req) {
    std::string rest = req.path.substr(std::string("/api/runs/").size());
    long long id = std::atoll(rest.c_str());
    std::lock_guard lock(state->mu);
    for (auto& r : state->runs) {
      if (r.id == id && rest.ends_with("/cancel")) {
        r.cancelled = true;
        return json(Json::object());
      }
    }
    return error(404, "no such run");
  });
}

}  // namespace portal_double
