
/*
 * Implements the list, show and cancel commands, each returning the process exit code. Portal
 * errors go to stderr through failCLI or failWith.
 */
#include "cli/context.hpp"
#include "cli/output.hpp"
#include "portal/client.hpp"
#include "runs/api_run.hpp"
#include "runs/cmd_runs.hpp"

namespace morvend {

namespace {

// A failed or partial run whose output is longer than this many bytes gets a hint on stderr
// pointing to runs explain. Output of exactly 8192 bytes gets no hint.
constexpr size_t explainHintBytes = 8192;

}  // namespace

int runsList(Context& ctx) {
  auto runs = listRuns(ctx);
  if (!runs) return failCLI(ctx.io, runs.error());
  for (const auto& r : *runs) {
    // A stalled run shows STALLED after its status, e.g. "running STALLED", padded to the
    // 18-column field.
    std::string status = r.status + (r.stalled ? " STALLED" : "");
    outf(ctx, "#%-5d %-18s %-12s %-34s %s\n", r.id, status, r.kind, r.args, r.started_by);
  }
  return 0;
}

int runsShow(Context& ctx, const std::string& id) {
  if (!checkRunId(ctx, id)) return 1;
  apiRun run;
  if (auto st = callInto(ctx, "GET", "/api/runs/" + id, std::nullopt, run); !st) {
    return failCLI(ctx.io, st.error());
  }
  printRunLine(ctx, run);
  out(ctx, run.output);
  if ((run.status == "failed" || run.status == "partial") && run.output.size() > explainHintBytes) {
    errf(ctx, "morvend: %s of output; the reasons in a few lines: morvend runs explain %d\n",
         size(static_cast<int64_t>(run.output.size())), run.id);
  }
  // A run still going reports success; a finished run's status maps to the exit code through
  // statusCode.
  if (run.status == "running" || run.status == "queued") return 0;
  return statusCode(run.status);
}

int runsCancel(Context& ctx, const std::string& id) {
  if (auto st = call(ctx, "POST", "/api/runs/" + id + "/cancel", std::nullopt, nullptr); !st) {
    return failWith(ctx.io, "morvend runs cancel:", st.error());
  }
  out(ctx, "cancelling run #" + id + "\n");
  return 0;
}

}  // namespace morvend
