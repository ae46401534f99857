#include <ctime>
#include <map>

#include "cli/clock.hpp"
#include "cli/io.hpp"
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
std::string clockTime() {
  std::time_t t = std::time(nullptr);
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

void scenarioEvents(const std::string& id, EventState& state) {
  detailAnswer detail;
  if (!callInto("GET", "/api/runs/" + id + "/detail", std::nullopt, detail) || !detail.scenarios)
    return;
  for (const auto& s : *detail.scenarios) {
    std::string& was = state.seen[s.scenario];
    if (s.result == was) continue;
    was = s.result;
    std::string line = goSprintf("%s scenario %s %s in %s", clockTime(), s.scenario, s.result,
                                 scenarioDuration(s.took_s));
    if (!s.error.empty()) line += ": " + s.error;
    out(line + "\n");
  }
}

void pauseEvents(const std::string& id, EventState& state) {
  std::vector<pauseSeen> pauses;
  if (!callInto("GET", "/api/runs/" + id + "/pauses", std::nullopt, pauses)) return;
  for (const auto& p : pauses) {
    std::string key = "pause " + p.scenario + " " + p.step;
    if (state.seen.contains(key)) continue;
    state.seen[key] = "";
    outf("%s scenario %s paused at %s: morvend runs decide %s %s continue|stop\n", clockTime(),
         p.scenario, p.step, id, p.scenario);
  }
}

void statusEvent(const std::string& id, const std::string& status, EventState& state) {
  // A run already running when the wait starts has nothing new to say.
  bool quietStart = state.lastStatus.empty() && status == "running";
  if (status != state.lastStatus && !quietStart) outf("%s run #%s %s\n", clockTime(), id, status);
  state.lastStatus = status;
}

}  // namespace

int runsWaitEvents(const std::string& id) {
  FailingSince since;
  EventState state;
  for (bool first = true;; first = false) {
    if (!first) currentClock().sleep(waitPollEvery);
    apiRun run;
    auto ok = callWaitingInto("/api/runs/" + id + "?output=0", run, since);
    if (!ok) return failWith("morvend runs wait:", ok.error());
    if (!*ok) continue;
    scenarioEvents(id, state);
    pauseEvents(id, state);
    statusEvent(id, run.status, state);
    std::fflush(io().out);  // a line per event, as it happens, also into a pipe
    if (run.status == "running" || run.status == "queued") continue;
    if (run.status == "passed") return 0;
    outf("next: morvend runs explain %s\n", id);
    return statusCode(run.status);
  }
}

}  // namespace morvend
