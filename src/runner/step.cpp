// The step protocol: the run's data, steps and the decision after a pause.
#include <chrono>

#include "cli/clock.hpp"
#include "cli/context.hpp"
#include "cli/output.hpp"
#include "cli/text.hpp"
#include "runner/channel.hpp"
#include "runner/commands.hpp"

namespace morvend {

namespace {

constexpr std::string_view stepUsage =
    "usage: morvend step start <name> [--vms a,b] [--on-fail "
    "continue|stop-scenario|stop-run|pause]\n"
    "       morvend step end <name> PASS|FAIL\n";

constexpr auto decisionRetry = std::chrono::seconds(5);

}  // namespace

int cmdEnv(Context& ctx, const Words&) {
  auto body = runAPI(ctx, "GET", "/run/env?scenario=" + scenarioName(ctx), std::nullopt);
  if (!body) return failWith(ctx.io, "morvend env:", body.error());
  out(ctx, *body + "\n");
  return 0;
}

int cmdStep(Context& ctx, const Words& words) {
  if (words.size() < 2 || (words[0] != "start" && words[0] != "end")) {
    err(ctx, stepUsage);
    return 2;
  }
  Words rest(words.begin() + 2, words.end());
  auto [vms, afterVms] = flag(rest, "--vms");
  auto [onFail, left] = flag(afterVms, "--on-fail");
  Json body = {
      {"action", words[0]}, {"scenario", recordAs(ctx)}, {"name", words[1]}, {"on_fail", onFail}};
  if (!vms.empty()) body["vms"] = split(vms, ',');
  if (words[0] == "end") {
    // The result is read by its place on the command line, flags included.
    if (words.size() < 3) {
      err(ctx, "morvend step end <name> PASS|FAIL\n");
      return 2;
    }
    body["result"] = words[2];
  }
  auto answer = runAPI(ctx, "POST", "/run/step", body);
  if (!answer) return failWith(ctx.io, "morvend step:", answer.error());
  out(ctx, answerAction(*answer) + "\n");
  return 0;
}

int cmdWaitDecision(Context& ctx, const Words&) {
  // Ends only with a decision: a failing runner API is reported and asked
  // again after a pause, an answer without a decision is asked again at once.
  for (;;) {
    auto answer = runAPI(ctx, "GET", "/run/decision?scenario=" + scenarioName(ctx), std::nullopt);
    if (!answer) {
      err(ctx, "morvend wait-decision: " + answer.error().text + "\n");
      ctx.clock->sleep(decisionRetry);
      continue;
    }
    std::string action = answerAction(*answer);
    if (action == "continue" || action == "stop") {
      out(ctx, action + "\n");
      return 0;
    }
  }
}

}  // namespace morvend
