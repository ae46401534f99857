/*
 * Implements `morvend runs wait --events`: polls the run record every waitPollEvery and, after
 * each poll that yields one, fetches the run's detail and pauses, printing a time-stamped line for
 * each scenario result change, each newly seen pause and each status change. One EventState lives
 * for the whole wait and remembers what was printed, so each event appears once. The loop ends
 * when the status is neither running nor queued.
 */
#include <ctime>
#include <map>

#include "cli/clock.hpp"
#include "cli/context.hpp"
#include "cli/output.hpp"
#include "portal/client.hpp"
#include "runs/api_run.hpp"
#include "runs/follow.hpp"

namespace morvend {

namespace {

struct pauseSeen {
  std::string scenario;
  std::string step;
  static constexpr auto fields() {
    return std::tuple{field("scenario", &pauseSeen::scenario), field("step", &pauseSeen::step)};
  }
};

// The local wall-clock time as 14:05:09.
std::string clockTime(Clock& clock) {
  // wallNow gives time of day for the stamp; the formatted text is at most 8 characters plus the
  // terminator.
  std::time_t t = std::chrono::system_clock::to_time_t(clock.wallNow());
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%H:%M:%S", &tm);
  return buf;
}

// What one waiting loop has already announced.
struct EventState {
  std::map<std::string, std::string> seen;  // scenario -> result; "pause s step" -> ""
  std::string lastStatus;
};

void scenarioEvents(Context& ctx, const std::string& id, EventState& state) {
  detailAnswer detail;
  // A failed detail call or an answer without scenarios prints nothing this round; nothing is
  // stored, so the next poll tries again.
  if (!callInto(ctx, "GET", "/api/runs/" + id + "/detail", std::nullopt, detail) ||
      !detail.scenarios)
    return;
  for (const auto& s : *detail.scenarios) {
    // operator[] inserts an empty result on first sight, so a scenario first seen without a result
    // prints nothing until it gets one: empty, then "passed" gives one line.
    std::string& was = state.seen[s.scenario];
    if (s.result == was) continue;
    was = s.result;
    std::string line = goSprintf("%s scenario %s %s in %s", clockTime(*ctx.clock), s.scenario,
                                 s.result, scenarioDuration(s.took_s));
    if (!s.error.empty()) line += ": " + s.error;
    out(ctx, line + "\n");
  }
}

void pauseEvents(Context& ctx, const std::string& id, EventState& state) {
  std::vector<pauseSeen> pauses;
  if (!callInto(ctx, "GET", "/api/runs/" + id + "/pauses", std::nullopt, pauses)) return;
  for (const auto& p : pauses) {
    std::string key = "pause " + p.scenario + " " + p.step;
    // The key holds scenario and step, so pausing again at another step prints again, while the
    // same pause on later polls does not.
    if (state.seen.contains(key)) continue;
    state.seen[key] = "";
    outf(ctx, "%s scenario %s paused at %s: morvend runs decide %s %s continue|stop\n",
         clockTime(*ctx.clock), p.scenario, p.step, id, p.scenario);
  }
}

void statusEvent(Context& ctx, const std::string& id, const std::string& status,
                 EventState& state) {
  // A run already running when the wait starts has nothing new to say.
  bool quietStart = state.lastStatus.empty() && status == "running";
  if (status != state.lastStatus && !quietStart)
    outf(ctx, "%s run #%s %s\n", clockTime(*ctx.clock), id, status);
  // Stored even when quiet, so a later change away from running does print.
  state.lastStatus = status;
}

}  // namespace

int runsWaitEvents(Context& ctx, const std::string& id) {
  FailingSince since;
  EventState state;
  for (bool first = true;; first = false) {
    // No sleep before the first poll, so a finished run answers at once.
    if (!first) ctx.clock->sleep(waitPollEvery);
    apiRun run;
    auto ok = callWaitingInto(ctx, "/api/runs/" + id + "?output=0", run, since);
    if (!ok) return failWith(ctx.io, "morvend runs wait:", ok.error());
    // A false result is no error: this poll gave no record, so the loop waits and polls again.
    if (!*ok) continue;
    scenarioEvents(ctx, id, state);
    pauseEvents(ctx, id, state);
    statusEvent(ctx, id, run.status, state);
    std::fflush(ctx.io.out);  // a line per event, as it happens, also into a pipe
    if (run.status == "running" || run.status == "queued") continue;
    if (run.status == "passed") return 0;
    // Any other end prints the hint and exits through statusCode, e.g. partial gives 3 and failed
    // gives 1.
    outf(ctx, "next: morvend runs explain %s\n", id);
    return statusCode(run.status);
  }
}

}  // namespace morvend
