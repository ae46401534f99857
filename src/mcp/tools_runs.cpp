// The tools that list, start, follow, answer and cancel runs.
#include <algorithm>
#include <chrono>
#include <sstream>

#include <fmt/format.h>

#include "cli/clock.hpp"
#include "mcp/catalogue.hpp"
#include "portal/client.hpp"
#include "runs/api_run.hpp"

namespace morvend {

namespace {

constexpr int64_t listDefault = 20;
constexpr int64_t waitDefaultSeconds = 600;
constexpr int64_t waitMostSeconds = 1800;
constexpr auto pollEvery = std::chrono::seconds(10);

struct runsAnswer {
  std::vector<apiRun> runs;
  static constexpr auto fields() { return std::tuple{field("runs", &runsAnswer::runs)}; }
};

struct newRun {
  int64_t id = 0;
  static constexpr auto fields() { return std::tuple{field("id", &newRun::id)}; }
};

Json idleValue(const apiRun& run) {
  return run.idle_s ? Json(*run.idle_s) : Json(nullptr);
}

// A run of the project: its args start with the project's name as a word.
bool ofProject(const std::string& args, const std::string& project) {
  std::istringstream words(args);
  std::string first;
  return (words >> first) && first == project;
}

Result<Json> runsList(const Json& a) {
  runsAnswer answer;
  if (auto st = callInto("GET", "/api/runs", std::nullopt, answer); !st)
    return std::unexpected(st.error());
  int64_t limit = argN(a, "limit").value_or(listDefault);
  std::string project = argS(a, "project");
  Json list = Json::array();
  for (const auto& r : answer.runs) {
    if (static_cast<int64_t>(list.size()) >= limit) break;
    if (!project.empty() && !ofProject(r.args, project)) continue;
    list.push_back(Json{{"id", r.id},
                        {"status", r.status},
                        {"kind", r.kind},
                        {"args", r.args},
                        {"by", r.started_by},
                        {"stalled", r.stalled}});
  }
  return list;
}

Result<Json> runStart(const Json& a) {
  std::string args = argS(a, "project");
  if (std::string ref = argS(a, "ref"); !ref.empty()) args += " " + ref;
  if (std::string only = argS(a, "only"); !only.empty()) {
    args += " only=" + only;
  } else if (argB(a, "full")) {
    args += " full";
  }
  newRun created;
  Json body = {{"kind", "pipeline"}, {"args", args}};
  if (auto st = callInto("POST", "/api/runs", body, created); !st)
    return std::unexpected(st.error());
  // The run exists now; a failed read only leaves its status unknown.
  apiRun run;
  (void)callInto("GET", fmt::format("/api/runs/{}", created.id), std::nullopt, run);
  return Json{{"id", created.id}, {"status", run.status}, {"waiting", run.last_line}};
}

Result<Json> runStatus(const Json& a) {
  auto path = runPath(a, "");
  if (!path) return std::unexpected(path.error());
  apiRun r;
  if (auto st = callInto("GET", *path, std::nullopt, r); !st) return std::unexpected(st.error());
  return Json{{"id", r.id},           {"status", r.status},    {"kind", r.kind},
              {"args", r.args},       {"error", r.error},      {"last_line", r.last_line},
              {"stalled", r.stalled}, {"idle_s", idleValue(r)}};
}

Result<Json> runWait(const Json& a) {
  auto path = runPath(a, "");
  if (!path) return std::unexpected(path.error());
  int64_t limit = std::min(argN(a, "timeout_s").value_or(waitDefaultSeconds), waitMostSeconds);
  Clock& clock = currentClock();
  auto deadline = clock.now() + std::chrono::seconds(limit);
  apiRun r;
  for (;;) {
    r = apiRun{};
    if (auto st = callInto("GET", *path + "?output=0", std::nullopt, r); !st)
      return std::unexpected(st.error());
    if (r.status != "running" && r.status != "queued") break;
    if (clock.now() > deadline) {
      return Json{{"id", r.id},
                  {"status", r.status},
                  {"last_line", r.last_line},
                  {"note", "still going: wait again"}};
    }
    clock.sleep(pollEvery);
  }
  Json ended = {{"id", r.id}, {"status", r.status}, {"error", r.error}};
  if (r.status == "passed") return ended;
  auto explain = get(*path + "/explain");
  ended["explain"] = explain ? std::move(*explain) : Json(nullptr);
  return ended;
}

Result<Json> runDecide(const Json& a) {
  auto path = runPath(a, "/decide");
  if (!path) return std::unexpected(path.error());
  Json body = {{"scenario", argS(a, "scenario")}, {"decision", argS(a, "decision")}};
  if (auto st = call("POST", *path, body, nullptr); !st) return std::unexpected(st.error());
  return Json{{"ok", true}};
}

Result<Json> runCancel(const Json& a) {
  auto path = runPath(a, "/cancel");
  if (!path) return std::unexpected(path.error());
  if (auto st = call("POST", *path, std::nullopt, nullptr); !st) return std::unexpected(st.error());
  return Json{{"ok", true}};
}

Json runId() {
  return num("run id");
}

}  // namespace

mcpTool runsListTool() {
  return {"runs_list",
          "The newest runs (id, status, kind, args, who started them), optionally of one project.",
          schema({{"project", str("only this project's runs")},
                  {"limit", num("at most this many (default 20)")}}),
          runsList};
}

mcpTool runStartTool() {
  return {"run_start",
          "Start a pipeline run of a project. Returns its id (and why it waits, if queued).",
          schema({{"project", str("the project")},
                  {"ref", str("branch, tag or commit (default: the project's branch)")},
                  {"only", str("comma-separated scenarios to run (default: the fast stage)")},
                  {"full", flagB("every scenario but manual ones")}},
                 {"project"}),
          runStart};
}

mcpTool runStatusTool() {
  return {"run_status", "A run's status, error and last line (no output).",
          schema({{"id", runId()}}, {"id"}), runStatus};
}

mcpTool runWaitTool() {
  return {"run_wait",
          "Wait until a run ends (or timeout_s, default 600, at most 1800), then its status; a "
          "failed run's "
          "digest (as run_explain) comes with it.",
          schema({{"id", runId()}, {"timeout_s", num("give up waiting after this many seconds")}},
                 {"id"}),
          runWait};
}

mcpTool runDecideTool() {
  return {"run_decide", "Continue or stop a paused scenario.",
          schema({{"id", runId()},
                  {"scenario", str("the paused scenario")},
                  {"decision", str("continue or stop")}},
                 {"id", "scenario", "decision"}),
          runDecide};
}

mcpTool runCancelTool() {
  return {"run_cancel", "Cancel a run (running or queued).", schema({{"id", runId()}}, {"id"}),
          runCancel};
}

}  // namespace morvend
