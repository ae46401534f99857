
/*
 * `runs start` reads its flags, builds the pipeline's argument text, posts a new run and prints
 * its id. It then shows the queue hint and the fit warning, and with --wait hands over to runWait
 * and optionally the JUnit report. `runs rerun` posts a rerun request and explains, per scenario,
 * what runs again from the plan in the answer. The three structs are the JSON shapes that callInto
 * fills through their fields() lists.
 */
#include "cli/context.hpp"
#include "cli/output.hpp"
#include "cli/text.hpp"
#include "portal/client.hpp"
#include "runs/api_run.hpp"
#include "runs/cmd_runs.hpp"
#include "runs/follow.hpp"
#include "runs/junit.hpp"
#include "runs/start_fit.hpp"

namespace morvend {

namespace {

struct planEntry {
  std::string mode;
  std::vector<std::string> steps;
  std::string from;
  static constexpr auto fields() {
    return std::tuple{field("mode", &planEntry::mode), field("steps", &planEntry::steps),
                      field("from", &planEntry::from)};
  }
};

struct rerunAnswer {
  int64_t id = 0;
  std::vector<std::string> scenarios;
  std::string mode;
  std::map<std::string, planEntry> plan;
  static constexpr auto fields() {
    return std::tuple{field("id", &rerunAnswer::id), field("scenarios", &rerunAnswer::scenarios),
                      field("mode", &rerunAnswer::mode), field("plan", &rerunAnswer::plan)};
  }
};

struct newRun {
  int64_t id = 0;
  static constexpr auto fields() { return std::tuple{field("id", &newRun::id)}; }
};

}  // namespace

int runsStart(Context& ctx, const Words& words) {
  // words[0] is read unchecked, so the caller must pass at least the project.
  const std::string& project = words[0];
  Words rest(words.begin() + 1, words.end());
  // Each flag call removes its flag and returns the remaining words, so after the JUnit flag only
  // positional words are left.
  auto [full, r1] = hasFlag(rest, "--full");
  auto [wait, r2] = hasFlag(r1, "--wait");
  auto [version, r3] = flag(r2, "--version");
  auto [only, r4] = flag(r3, "--only");
  auto [holdText, r5] = flag(r4, "--hold");
  auto junit = takeJUnitFlag(r5, false);
  if (!junit) {
    failWith(ctx.io, "morvend runs start:", junit.error());
    return 2;
  }
  // The report needs a finished run, so --junit alone is refused with exit 2.
  if (junit->target && !wait) {
    err(ctx, "morvend runs start: --junit writes the report after the wait: add --wait\n");
    return 2;
  }
  const Words& left = junit->rest;
  auto hold = holdArg(holdText);
  if (!hold) {
    failWith(ctx.io, "morvend runs start:", hold.error());
    return 2;
  }
  if (full && !only.empty()) {
    err(ctx, "morvend runs start: --full or --only, not both\n");
    return 2;
  }
  // Example: project "web", ref "main", --only a,b and a hold of 30 give "web main only=a,b
  // hold=30m".
  std::string args = project;
  // Only the first leftover word becomes the ref; any further words are dropped.
  if (!left.empty()) args += " " + left[0];
  if (!version.empty()) args += " " + version;
  if (!only.empty()) args += " only=" + only;
  if (full) args += " full";
  if (*hold > 0) args += goSprintf(" hold=%vm", *hold);

  newRun created;
  Json body = {{"kind", "pipeline"}, {"args", args}};
  if (auto st = callInto(ctx, "POST", "/api/runs", body, created); !st)
    return failCLI(ctx.io, st.error());
  // The id goes to stdout alone; hints and warnings go to stderr.
  outf(ctx, "%d\n", created.id);

  apiRun run;
  // A failing GET here is ignored; it only decides whether the queue hint is shown.
  if (callInto(ctx, "GET", goSprintf("/api/runs/%d", created.id), std::nullopt, run) &&
      run.status == "queued" && !wait) {
    errf(ctx, "%s; #%d starts by itself when there is room (morvend runs wait %d --events)\n",
         orDash(run.last_line), created.id, created.id);
  }
  // The fit report comes before any waiting, so a run that can never start
  // says so before the wait begins.
  printFit(ctx, project, only, full);
  // Without --wait, success means the run exists, whatever its outcome later.
  if (!wait) return 0;
  const std::string id = std::to_string(created.id);
  int code = runWait(ctx, id, false);
  if (!junit->target) return code;
  // The report comes after the wait, and the wait's exit code is handed to finishWithJUnit.
  return finishWithJUnit(ctx, "morvend runs start:", id, *junit->target, code);
}

int runsRerun(Context& ctx, const std::string& id, const Words& words) {
  auto [only, r1] = flag(words, "--only");
  auto [ref, r2] = flag(r1, "--ref");
  auto [mode, r3] = flag(r2, "--mode");
  auto [holdText, r4] = flag(r3, "--hold");
  auto hold = holdArg(holdText);
  if (!hold) {
    failWith(ctx.io, "morvend runs rerun:", hold.error());
    return 2;
  }
  // ref and mode are sent even when empty, and hold_min even when zero; scenarios goes out only
  // with --only.
  Json body = {{"ref", ref}, {"mode", mode}, {"hold_min", *hold}};
  if (!only.empty()) body["scenarios"] = split(only, ',');

  rerunAnswer answer;
  if (auto st = callInto(ctx, "POST", "/api/runs/" + id + "/rerun", body, answer); !st) {
    return failCLI(ctx.io, st.error());
  }
  // stdout gets one tab-separated line: new id, scenarios joined by commas, mode; the plan goes to
  // stderr.
  outf(ctx, "%d\t%s\t%s\n", answer.id, join(answer.scenarios, ","), answer.mode);
  for (const auto& s : answer.scenarios) {
    auto it = answer.plan.find(s);
    // No plan entry means the whole scenario; mode "failed" lists its steps; any other mode starts
    // at the entry's from step.
    if (it == answer.plan.end()) {
      errf(ctx, "  %s: whole scenario\n", s);
    } else if (it->second.mode == "failed") {
      errf(ctx, "  %s: only step(s) %s\n", s, join(it->second.steps, ", "));
    } else {
      errf(ctx, "  %s: from step %s on\n", s, it->second.from);
    }
  }
  return 0;
}

}  // namespace morvend
