
/*
 * Polls a run while it is queued or running, reporting queue reasons and stalls on stderr, then
 * prints an ending and returns the status as an exit code. finishWait chooses the ending: the
 * whole output with --output, the explain digest for failed or partial runs, or else the passed
 * digest. The FailingSince value lives across every poll of one wait.
 */
#include "cli/clock.hpp"
#include "cli/context.hpp"
#include "cli/output.hpp"
#include "cli/text.hpp"
#include "portal/client.hpp"
#include "runs/api_run.hpp"
#include "runs/follow.hpp"
#include "runs/stall.hpp"

namespace morvend {

namespace {

constexpr std::string_view waitPrefix = "morvend runs wait:";

void printWholeOutputLine(Context& ctx, const std::string& id, const apiRun& run) {
  outf(ctx, "whole output: morvend runs show %s (%s)\n", id, size(run.output_bytes));
}

// The run line, its scenarios with results and durations, the output's size.
void printPassedDigest(Context& ctx, const std::string& id, const apiRun& run) {
  printRunLine(ctx, run);
  detailAnswer detail;
  if (callInto(ctx, "GET", "/api/runs/" + id + "/detail", std::nullopt, detail) &&
      detail.scenarios && !detail.scenarios->empty()) {
    std::vector<std::string> items;
    for (const auto& s : *detail.scenarios) {
      items.push_back(goSprintf("%s %s %s", s.scenario, s.result, scenarioDuration(s.took_s)));
    }
    out(ctx, "scenarios: " + join(items, ", ") + "\n");
  }
  printWholeOutputLine(ctx, id, run);
}

int finishWait(Context& ctx, const std::string& id, bool output, const apiRun& run) {
  if (output) {
    apiRun whole;
    // The polls read the run without its output, so --output reads it once more in full.
    if (auto st = callInto(ctx, "GET", "/api/runs/" + id, std::nullopt, whole); !st) {
      return failWith(ctx.io, waitPrefix, st.error());
    }
    printRunLine(ctx, whole);
    out(ctx, whole.output);
  } else if ((run.status == "failed" || run.status == "partial") && explain(ctx, id, false)) {
    printWholeOutputLine(ctx, id, run);
  } else {
    // Passed, another final status, or a digest the portal could not give.
    printPassedDigest(ctx, id, run);
  }
  return statusCode(run.status);
}

}  // namespace

int runWait(Context& ctx, const std::string& id, bool output) {
  FailingSince since;
  long long warned = 0;
  std::string queueReason;
  for (bool first = true;; first = false) {
    if (!first) {
      // Flushing before each sleep lets a reader on a pipe see the new id during the wait, not
      // only at exit.
      std::fflush(ctx.io.out);  // what start printed (the new id) is read while we wait
      ctx.clock->sleep(waitPollEvery);
    }
    apiRun run;
    auto ok = callWaitingInto(ctx, "/api/runs/" + id + "?output=0", run, since);
    if (!ok) return failWith(ctx.io, waitPrefix, ok.error());
    // A poll that succeeds with no answer is simply tried again; only an error ends the wait.
    if (!*ok) continue;
    // The reason is printed only when it changes, so one reason shows once across many polls.
    if (run.status == "queued" && run.last_line != queueReason) {
      errf(ctx, "morvend: run #%s queued: %s\n", id, orDash(run.last_line));
      queueReason = run.last_line;
    }
    if (run.status == "running" || run.status == "queued") {
      warnStall(ctx, warned, run);
      continue;
    }
    return finishWait(ctx, id, output, run);
  }
}

}  // namespace morvend
