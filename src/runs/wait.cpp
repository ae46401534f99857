
#include "cli/clock.hpp"
#include "cli/io.hpp"
#include "cli/output.hpp"
#include "cli/text.hpp"
#include "portal/client.hpp"
#include "runs/api_run.hpp"
#include "runs/follow.hpp"
#include "runs/stall.hpp"

namespace morvend {

namespace {

constexpr std::string_view waitPrefix = "morvend runs wait:";

void printWholeOutputLine(const std::string& id, const apiRun& run) {
  outf("whole output: morvend runs show %s (%s)\n", id, size(run.output_bytes));
}

// The run line, its scenarios with results and durations, the output's size.
void printPassedDigest(const std::string& id, const apiRun& run) {
  printRunLine(run);
  detailAnswer detail;
  if (callInto("GET", "/api/runs/" + id + "/detail", std::nullopt, detail) && detail.scenarios &&
      !detail.scenarios->empty()) {
    std::vector<std::string> items;
    for (const auto& s : *detail.scenarios) {
      items.push_back(goSprintf("%s %s %s", s.scenario, s.result, scenarioDuration(s.took_s)));
    }
    out("scenarios: " + join(items, ", ") + "\n");
  }
  printWholeOutputLine(id, run);
}

int finishWait(const std::string& id, bool output, const apiRun& run) {
  if (output) {
    apiRun whole;
    if (auto st = callInto("GET", "/api/runs/" + id, std::nullopt, whole); !st) {
      return failWith(waitPrefix, st.error());
    }
    printRunLine(whole);
    out(whole.output);
  } else if ((run.status == "failed" || run.status == "partial") && explain(id, false)) {
    printWholeOutputLine(id, run);
  } else {
    // Passed, another final status, or a digest the portal could not give.
    printPassedDigest(id, run);
  }
  return statusCode(run.status);
}

}  // namespace

int runWait(const std::string& id, bool output) {
  FailingSince since;
  long long warned = 0;
  std::string queueReason;
  for (bool first = true;; first = false) {
    if (!first) {
      std::fflush(io().out);  // what start printed (the new id) is read while we wait
      currentClock().sleep(waitPollEvery);
    }
    apiRun run;
    auto ok = callWaitingInto("/api/runs/" + id + "?output=0", run, since);
    if (!ok) return failWith(waitPrefix, ok.error());
    if (!*ok) continue;
    if (run.status == "queued" && run.last_line != queueReason) {
      errf("morvend: run #%s queued: %s\n", id, orDash(run.last_line));
      queueReason = run.last_line;
    }
    if (run.status == "running" || run.status == "queued") {
      warnStall(warned, run);
      continue;
    }
    return finishWait(id, output, run);
  }
}

}  // namespace morvend
