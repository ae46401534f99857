/*
 * Installs the demo project's run endpoints on a PortalDouble, with all runs in one DemoState
 * shared by the handlers and guarded by its mutex. Status is never stored: viewOf derives it from
 * a run's age each time the run is read. The sub-pages of a run go to demoFollow together with
 * views of every run. Starting a run also registers its serial-log evidence.
 */
#include "double/demo.hpp"

#include <chrono>
#include <mutex>

#include "double/demo_follow.hpp"

namespace portal_double {

namespace {

using Clock = std::chrono::steady_clock;

struct DemoRun {
  long long id;
  std::string args;
  std::string startedBy = "demo-user";
  Clock::time_point created = Clock::now();
  bool cancelled = false;
  // Computed from args at construction; args is declared earlier, so it is already set.
  bool fails = demoFails(args);
};

struct DemoState {
  std::mutex mu;
  // Yesterday's run, which passed: the baseline of the failures to come.
  std::vector<DemoRun> runs = {
      DemoRun{100, "demo main", "demo-user", Clock::now() - std::chrono::hours(24), false, false}};
  long long next = 101;
};

// Queued for a second, running for three, then a result (demo_follow.hpp
// says which runs fail).
DemoRunView viewOf(const DemoRun& r) {
  // For example, a run 2.5 seconds old reads running and one 5 seconds old reads passed or failed;
  // cancelling wins at any age.
  auto age = Clock::now() - r.created;
  std::string status = "queued";
  if (r.cancelled) {
    status = "cancelled";
  } else if (age > std::chrono::seconds(4)) {
    status = r.fails ? "failed" : "passed";
  } else if (age > std::chrono::seconds(1)) {
    status = "running";
  }
  return DemoRunView{r.id, r.args, status};
}

Json runJson(const DemoRun& r, bool withOutput) {
  DemoRunView view = viewOf(r);
  const std::string& status = view.status;
  std::string output = demoOutput(view);
  // output_bytes counts the whole output even when withOutput leaves output empty.
  Json j = {{"id", r.id},
            {"kind", "pipeline"},
            {"args", r.args},
            {"status", status},
            {"started_by", r.startedBy},
            {"started_at", "2026-12-16T10:00:00Z"},
            {"error", ""},
            {"output", withOutput ? output : ""},
            {"stalled", false},
            {"stall_s", 0},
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
    // Listed newest first.
    for (auto it = state->runs.rbegin(); it != state->runs.rend(); ++it)
      runs.push_back(runJson(*it, false));
    return json(Json{{"runs", runs}});
  });
  portal.on("POST", "/api/runs", [state, &portal](const Request& req) {
    Json body = req.json();
    std::string args = body.value("args", "");
    if (!args.starts_with("demo")) return error(404, "no such project");
    std::lock_guard lock(state->mu);
    // Ids only increase, so runs stays oldest first, which lastPassedBefore in demoFollow relies
    // on.
    state->runs.push_back(DemoRun{state->next++, args});
    addDemoEvidence(portal, state->runs.back().id);
    return json(Json{{"id", state->runs.back().id}});
  });
  portal.onPrefix("GET", "/api/runs/", [state](const Request& req) {
    std::string rest = req.path.substr(std::string("/api/runs/").size());
    // atoll reads only the leading digits, so 101/detail gives 101; a path without digits gives 0,
    // which matches no run.
    long long id = std::atoll(rest.c_str());
    auto slash = rest.find('/');
    std::lock_guard lock(state->mu);
    std::vector<DemoRunView> all;
    for (const auto& r : state->runs) all.push_back(viewOf(r));
    for (const auto& r : state->runs) {
      if (r.id != id) continue;
      if (slash != std::string::npos)
        return demoFollow(all, viewOf(r), rest.substr(slash + 1), req);
      // output=0 anywhere in the query string leaves the output out.
      return json(runJson(r, req.query.find("output=0") == std::string::npos));
    }
    return error(404, "no such run");
  });
  portal.onPrefix("POST", "/api/runs/", [state](const Request& req) {
    std::string rest = req.path.substr(std::string("/api/runs/").size());
    long long id = std::atoll(rest.c_str());
    std::lock_guard lock(state->mu);
    for (auto& r : state->runs) {
      // Cancelling needs both the id and the /cancel suffix; any other POST under a known id is a
      // 404.
      if (r.id == id && rest.ends_with("/cancel")) {
        r.cancelled = true;
        return json(Json::object());
      }
    }
    return error(404, "no such run");
  });
}

}  // namespace portal_double
