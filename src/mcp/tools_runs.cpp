// The tools that list, start, follow, answer and cancel runs.
#include <algorithm>
#include <chrono>
#include <sstream>

#include "cli/clock.hpp"
#include "cli/context.hpp"
#include "cli/go_printf.hpp"
#include "mcp/catalogue.hpp"
#include "portal/client.hpp"
#include "runs/api_run.hpp"

namespace morvend {

namespace {

// Number of runs runs_list returns when the caller gives no limit.
constexpr int64_t listDefault = 20;
constexpr int64_t waitDefaultSeconds = 600;
// Cap on timeout_s: asking for 3600 seconds waits at most 1800, and giving none waits 600.
constexpr int64_t waitMostSeconds = 1800;
// Spacing between two status polls of run_wait. Each interval is slept as two halves of 5 seconds.
constexpr auto waitPollEvery = std::chrono::seconds(10);

// The one member read from the answer to the POST that creates a run. Its fields() table maps the
// JSON key id to it.
struct newRun {
  int64_t id = 0;
  static constexpr auto fields() { return std::tuple{field("id", &newRun::id)}; }
};

// Gives null when the portal sent no idle time, matching run_status's schema of integer or null.
Json idleValue(const apiRun& run) {
  return run.idle_s ? Json(*run.idle_s) : Json(nullptr);
}

// A run of the project: its args start with the project's name as a word.
bool ofProject(const std::string& args, const std::string& project) {
  // Compares only the first whitespace-separated word. With project web, args "web main full"
  // matches but "webapp main" does not. Empty args fail the read and match nothing.
  std::istringstream words(args);
  std::string first;
  return (words >> first) && first == project;
}

Result<Json> runsList(Context& ctx, const Json& a, const ToolCall&) {
  auto runs = listRuns(ctx);
  if (!runs) return std::unexpected(runs.error());
  int64_t limit = argN(a, "limit").value_or(listDefault);
  std::string project = argS(a, "project");
  Json list = Json::array();
  for (const auto& r : *runs) {
    // The limit is checked before the project filter, so it counts the runs kept, not the runs
    // scanned. A limit of zero or below gives an empty list.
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

Result<Json> runStart(Context& ctx, const Json& a, const ToolCall& call) {
  // The run's args are the project, then the ref, then either only=... or full, and only wins when
  // both are given. For example, project web, ref v2 and full give "web v2 full".
  std::string args = argS(a, "project");
  if (std::string ref = argS(a, "ref"); !ref.empty()) args += " " + ref;
  if (std::string only = argS(a, "only"); !only.empty()) {
    args += " only=" + only;
  } else if (argB(a, "full")) {
    args += " full";
  }
  newRun created;
  Json body = {{"kind", "pipeline"}, {"args", args}};
  if (auto st = fetchInto(ctx, "POST", "/api/runs", body, created); !st)
    return std::unexpected(st.error());
  // The run was already created by the POST. A cancel seen here still ends the call as cancelled,
  // leaving that run in place.
  if (call.cancelled()) return std::unexpected(cancelledCall());
  // The run exists now; a failed read only leaves its status unknown.
  apiRun run;
  (void)fetchInto(ctx, "GET", goSprintf("/api/runs/%d", created.id), std::nullopt, run);
  return Json{{"id", created.id}, {"status", run.status}, {"waiting", run.last_line}};
}

Result<Json> runStatus(Context& ctx, const Json& a, const ToolCall&) {
  // An empty sub-path makes this the run's own path.
  auto path = runPath(a, "");
  if (!path) return std::unexpected(path.error());
  apiRun r;
  if (auto st = fetchInto(ctx, "GET", *path, std::nullopt, r); !st)
    return std::unexpected(st.error());
  return Json{{"id", r.id},           {"status", r.status},    {"kind", r.kind},
              {"args", r.args},       {"error", r.error},      {"last_line", r.last_line},
              {"stalled", r.stalled}, {"idle_s", idleValue(r)}};
}

// What a progress report of a wait says: the run's status and last line.
std::string waitMessage(const apiRun& r) {
  // For example, run 12 running with last line "boot" gives "run #12 running: boot". The colon
  // part is left out when there is no last line.
  std::string m = goSprintf("run #%v %s", r.id, r.status);
  if (!r.last_line.empty()) m += ": " + r.last_line;
  return m;
}

Result<Json> runWait(Context& ctx, const Json& a, const ToolCall& call) {
  auto path = runPath(a, "");
  if (!path) return std::unexpected(path.error());
  int64_t limit = std::min(argN(a, "timeout_s").value_or(waitDefaultSeconds), waitMostSeconds);
  Clock& clock = *ctx.clock;
  auto start = clock.now();
  auto deadline = start + std::chrono::seconds(limit);
  // The progress of a wait is the seconds waited, out of its limit.
  auto report = [&](const apiRun& r) {
    auto waited = std::chrono::duration_cast<std::chrono::seconds>(clock.now() - start).count();
    call.progress(std::min<int64_t>(waited, limit), limit, waitMessage(r));
  };
  apiRun r;
  for (;;) {
    if (call.cancelled()) return std::unexpected(cancelledCall());
    // Reset before each poll, so that a field missing from this answer does not keep its value
    // from the previous poll.
    r = apiRun{};
    if (auto st = fetchInto(ctx, "GET", *path + "?output=0", std::nullopt, r); !st)
      return std::unexpected(st.error());
    report(r);
    // Any status other than running or queued counts as ended, including an empty one.
    if (r.status != "running" && r.status != "queued") break;
    // The deadline is checked only after a poll. A run that ended by then is reported as ended
    // rather than as timed out, and a wait can overrun its limit by up to one poll interval.
    if (clock.now() > deadline) {
      return Json{{"id", r.id},
                  {"status", r.status},
                  {"last_line", r.last_line},
                  {"note", "still going: wait again"}};
    }
    // Slept in two halves with a report between: hosts whose request time
    // limit progress renews (10 seconds in some) would otherwise give up
    // between two polls.
    if (!call.sleep(clock, waitPollEvery / 2)) return std::unexpected(cancelledCall());
    // A report between the halves keeps notifications coming at least every 5 seconds while the
    // call waits.
    report(r);
    if (!call.sleep(clock, waitPollEvery / 2)) return std::unexpected(cancelledCall());
  }
  // An ended run answers with its error. A timed-out wait answers with last_line and note instead,
  // which is why the schema requires only id and status.
  Json ended = {{"id", r.id}, {"status", r.status}, {"error", r.error}};
  if (r.status == "passed") return ended;
  // A cancel is honoured before the extra digest fetch, not after it.
  if (call.cancelled()) return std::unexpected(cancelledCall());
  auto explain = passOn(ctx, *path + "/explain");
  // A digest that cannot be read becomes null rather than failing the wait, because the run's end
  // is already known.
  ended["explain"] = explain ? std::move(*explain) : Json(nullptr);
  return ended;
}

Result<Json> runDecide(Context& ctx, const Json& a, const ToolCall&) {
  auto path = runPath(a, "/decide");
  if (!path) return std::unexpected(path.error());
  // The scenario and decision are sent as given. Whether the decision is continue or stop is left
  // to the portal.
  Json body = {{"scenario", argS(a, "scenario")}, {"decision", argS(a, "decision")}};
  // The portal's answer body is not read, and success is reported as ok true.
  if (auto st = call(ctx, "POST", *path, body, nullptr); !st) return std::unexpected(st.error());
  return Json{{"ok", true}};
}

Result<Json> runCancel(Context& ctx, const Json& a, const ToolCall&) {
  auto path = runPath(a, "/cancel");
  if (!path) return std::unexpected(path.error());
  // No body is sent. Only the status of the call decides the result.
  if (auto st = call(ctx, "POST", *path, std::nullopt, nullptr); !st)
    return std::unexpected(st.error());
  return Json{{"ok", true}};
}

// Shared by run_decide and run_cancel, which both answer only ok true.
Json okSchema() {
  return schema({{"ok", flagB("true: the portal took it")}}, {"ok"});
}

}  // namespace

// Every field of a listed run is required, since runsList always writes all six.
mcpTool runsListTool() {
  Json run = schema({{"id", runId()},
                     {"status", str("queued, running, passed, failed, partial or cancelled")},
                     {"kind", str("the kind of run, such as pipeline")},
                     {"args", str("the project, ref and options the run was started with")},
                     {"by", str("who started it")},
                     {"stalled", flagB("no progress for longer than its stall period")}},
                    {"id", "status", "kind", "args", "by", "stalled"});
  Json runs = {{"type", "array"}, {"description", "the runs, newest first"}, {"items", run}};
  // runsList returns a bare array, and listKey names the same key, runs, that the output schema's
  // one field uses.
  return {.name = "runs_list",
          .title = "List runs",
          .description =
              "The newest runs (id, status, kind, args, who started them), optionally "
              "of one project.",
          .inputSchema = schema({{"project", str("only this project's runs")},
                                 {"limit", num("at most this many (default 20)")}}),
          .outputSchema = schema({{"runs", runs}}, {"runs"}),
          .run = runsList,
          .listKey = "runs"};
}

// The arguments form the run's args string, as built in runStart. The project is the only required
// argument.
mcpTool runStartTool() {
  return {.name = "run_start",
          .title = "Start a run",
          .description =
              "Start a pipeline run of a project. Returns its id (and why it waits, if queued).",
          .inputSchema =
              schema({{"project", str("the project")},
                      {"ref", str("branch, tag or commit (default: the project's branch)")},
                      {"only", str("comma-separated scenarios to run (default: the fast stage)")},
                      {"full", flagB("every scenario but manual ones")}},
                     {"project"}),
          .outputSchema = schema({{"id", runId()},
                                  {"status", str("the new run's status; empty when unknown")},
                                  {"waiting", str("why it waits, when queued")}},
                                 {"id", "status", "waiting"}),
          // Each call starts one more run, which takes the project's quota.
          .hints = {.readOnly = false, .destructive = false, .idempotent = false},
          .run = runStart};
}

mcpTool runStatusTool() {
  // A JSON Schema type list, so the value may be an integer or null.
  Json idle = {{"type", Json::array({"integer", "null"})},
               {"description", "seconds without progress; null when the portal gave none"}};
  return {.name = "run_status",
          .title = "Run status",
          .description = "A run's status, error and last line (no output).",
          .inputSchema = schema({{"id", runId()}}, {"id"}),
          .outputSchema =
              schema({{"id", runId()},
                      {"status", str("queued, running, passed, failed, partial or "
                                     "cancelled")},
                      {"kind", str("the kind of run")},
                      {"args", str("what the run was started with")},
                      {"error", str("why it failed, if it did")},
                      {"last_line", str("the last line of its output")},
                      {"stalled", flagB("no progress for longer than its stall period")},
                      {"idle_s", idle}},
                     {"id", "status", "kind", "args", "error", "last_line", "stalled", "idle_s"}),
          .run = runStatus};
}

// The output schema covers both answers of runWait: error and explain once the run ends, last_line
// and note when the wait runs out.
mcpTool runWaitTool() {
  return {
      .name = "run_wait",
      .title = "Wait for a run",
      .description =
          "Wait until a run ends (or timeout_s, default 600, at most 1800), then its "
          "status; a failed run's digest (as run_explain) comes with it.",
      .inputSchema = schema(
          {{"id", runId()}, {"timeout_s", num("give up waiting after this many seconds")}}, {"id"}),
      .outputSchema =
          schema({{"id", runId()},
                  {"status", str("the run's status when the wait ended")},
                  {"error", str("why it failed, once it ended")},
                  {"explain",
                   {{"description",
                     "the failure digest (as run_explain) of a run that "
                     "did not pass; null when it could not be read"}}},
                  {"last_line", str("the last line of its output, while it still runs")},
                  {"note", str("still going: wait again, when the wait ran out")}},
                 {"id", "status"}),
      .run = runWait};
}

// The decision's two values appear only in the schema's description, not as a schema constraint.
mcpTool runDecideTool() {
  return {.name = "run_decide",
          .title = "Decide on a paused scenario",
          .description = "Continue or stop a paused scenario.",
          .inputSchema = schema({{"id", runId()},
                                 {"scenario", str("the paused scenario")},
                                 {"decision", str("continue or stop")}},
                                {"id", "scenario", "decision"}),
          .outputSchema = okSchema(),
          // A stop ends the scenario's work; a repeat may answer a later pause.
          .hints = {.readOnly = false, .destructive = true, .idempotent = false},
          .run = runDecide};
}

// Marked idempotent: cancelling a run that is already cancelled asks the portal for the same end
// again.
mcpTool runCancelTool() {
  return {.name = "run_cancel",
          .title = "Cancel a run",
          .description = "Cancel a run (running or queued).",
          .inputSchema = schema({{"id", runId()}}, {"id"}),
          .outputSchema = okSchema(),
          .hints = {.readOnly = false, .destructive = true, .idempotent = true},
          .run = runCancel};
}

}  // namespace morvend
