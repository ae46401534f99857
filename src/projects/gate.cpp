// A release's gate: read it (and wait for its verdict), or start, rerun,
// continue or stop it. The gate itself runs on the portal.
#include <chrono>

#include "cli/clock.hpp"
#include "cli/context.hpp"
#include "cli/escape.hpp"
#include "cli/gofmt.hpp"
#include "cli/output.hpp"
#include "portal/client.hpp"
#include "projects/projects.hpp"

namespace morvend {

namespace {

constexpr std::string_view gatePrefix = "morvend projects gate:";
// Both kinds of wait poll every 30 seconds; a --wait read gives up after 8 hours and reports the
// last state it read.
constexpr auto gatePollEvery = std::chrono::seconds(30);
constexpr auto waitLimit = std::chrono::hours(8);

// The gate record as it is read and printed; a run number that is absent prints as "-" through
// runText.
struct apiGate {
  std::string tag;
  std::string gate;
  std::optional<int64_t> release_run;
  std::optional<int64_t> fast_run;
  std::optional<int64_t> full_run;
  static constexpr auto fields() {
    return std::tuple{field("tag", &apiGate::tag), field("gate", &apiGate::gate),
                      field("release_run", &apiGate::release_run),
                      field("fast_run", &apiGate::fast_run), field("full_run", &apiGate::full_run)};
  }
};

// The part of the gate record that gateWaitFast needs; a full_run that is present is enough to
// count the fast stage as over.
struct fastStage {
  std::string gate;
  std::optional<int64_t> fast_run;
  std::optional<int64_t> full_run;
  static constexpr auto fields() {
    return std::tuple{field("gate", &fastStage::gate), field("fast_run", &fastStage::fast_run),
                      field("full_run", &fastStage::full_run)};
  }
};

struct startedRun {
  int64_t run = 0;
  static constexpr auto fields() { return std::tuple{field("run", &startedRun::run)}; }
};

// Every word after name and tag must be one of these, or else projectGate exits with 2 before it
// makes any request.
bool accepted(const std::string& w) {
  for (const char* ok : {"--wait", "--start", "--rerun-failed", "--continue", "--stop", "--json",
                         "--wait-stage", "fast"}) {
    if (w == ok) return true;
  }
  return false;
}

std::string runText(const std::optional<int64_t>& run) {
  return run ? goSprintf("#%v", *run) : "-";
}

// Stopping is a POST of {"stop": true} to the same gate path, and the printed line reports the
// gate as failed.
int stopGate(Context& ctx, const std::string& name, const std::string& tag,
             const std::string& path) {
  if (auto st = call(ctx, "POST", path, Json{{"stop", true}}, nullptr); !st)
    return failWith(ctx.io, gatePrefix, st.error());
  outf(ctx, "%s %s: gate stopped (failed)\n", name, tag);
  return 0;
}

int startGate(Context& ctx, const std::string& name, const std::string& tag,
              const std::string& path, const std::string& action) {
  // Both flags false means a fresh start, while --rerun-failed and --continue each set one of
  // them, so one path serves all three actions and the body alone tells them apart.
  Json body = {{"rerun_failed", action == "--rerun-failed"}, {"continue", action == "--continue"}};
  startedRun started;
  if (auto st = callInto(ctx, "POST", path, body, started); !st)
    return failWith(ctx.io, gatePrefix, st.error());
  std::string what = action == "--rerun-failed"
                         ? "the fast stage's failed scenarios again, then the full stage"
                     : action == "--continue" ? "the full stage, after the hold"
                                              : "import, then the gate";
  outf(ctx, "%s %s: release run #%d started (%s)\n", name, tag, started.run, what);
  return 0;
}

// Ends only on a verdict about the fast stage: a failed read is not one.
int gateWaitFast(Context& ctx, const std::string& name, const std::string& tag,
                 const std::string& path) {
  for (;;) {
    fastStage g;
    if (callInto(ctx, "GET", path, std::nullopt, g)) {
      // A gate that is held or passed, or one that already has a full run, means the fast stage is
      // over, and each of these returns 0.
      if (g.gate == "held" || g.gate == "passed" || g.full_run) {
        outf(ctx, "%s %s: fast stage passed (gate %s)\n", name, tag, g.gate);
        return 0;
      }
      if (g.gate == "failed") {
        outf(ctx, "%s %s: the gate failed before its fast stage passed\n", name, tag);
        return 1;
      }
    }
    ctx.clock->sleep(gatePollEvery);
  }
}

// Reads once, or, with wait, until a passed or failed verdict or the deadline. It returns 0 for
// passed, 1 for failed and 3 for anything else, an error on the last read included.
int readGate(Context& ctx, const std::string& name, const std::string& tag, const std::string& path,
             bool wait, bool json) {
  Clock& clock = *ctx.clock;
  const auto deadline = clock.now() + waitLimit;
  apiGate g;
  Status last;
  for (;;) {
    // Resetting g means that no value from an earlier poll stays in it.
    g = apiGate{};
    last = callInto(ctx, "GET", path, std::nullopt, g);
    bool decided = last && (g.gate == "passed" || g.gate == "failed");
    // A failed read does not end the wait; it sleeps and retries until the deadline, and only the
    // status of the last read counts.
    if (decided || !wait || clock.now() >= deadline) break;
    clock.sleep(gatePollEvery);
  }
  // An error on the last read gives 3, the same as an undecided gate, and not 1.
  if (!last) {
    failWith(ctx.io, gatePrefix, last.error());
    return 3;
  }
  if (json) {
    printJSON(ctx.io, toJson(g));
  } else {
    std::string state = g.gate;
    if (state == "not started") {
      state = "not started (an admin starts it: morvend projects gate " + name + " " + tag +
              " --start)";
    } else if (state.empty()) {
      state = "no gate (release_runs has no fast/full)";
    }
    outf(ctx, "%s %s: %s (release run %s, fast %s, full %s)\n", name, tag, state,
         runText(g.release_run), runText(g.fast_run), runText(g.full_run));
  }
  if (g.gate == "passed") return 0;
  return g.gate == "failed" ? 1 : 3;
}

}  // namespace

// Checks every option first, then walks the words in order. The first of --wait-stage, --stop,
// --start, --rerun-failed or --continue returns at once, so "--stop --start" only stops the gate.
// --wait and --json only matter for the plain read that follows when no action word is present.
int projectGate(Context& ctx, const std::string& name, const std::string& tag, const Words& rest,
                bool json) {
  for (const auto& w : rest) {
    if (accepted(w)) continue;
    errf(ctx,
         "%s unknown option %s (morvend projects gate <name> <tag> [--start | --rerun-failed] "
         "[--wait] [--json]; "
         "an old CLI? get the current one from %s)\n",
         gatePrefix, goQuote(w), MORVEND_DOWNLOAD_URL);
    return 2;
  }
  // The tag is escaped with pathEscape, just as projectPath escapes the name, so both stay single
  // segments of .../releases/<tag>/gate.
  const std::string path = projectPath(name) + "/releases/" + pathEscape(tag) + "/gate";
  bool wait = false;
  for (const auto& w : rest) {
    if (w == "--wait") {
      wait = true;
    } else if (w == "--wait-stage") {
      return gateWaitFast(ctx, name, tag, path);
    } else if (w == "--stop") {
      return stopGate(ctx, name, tag, path);
    } else if (w == "--start" || w == "--rerun-failed" || w == "--continue") {
      return startGate(ctx, name, tag, path, w);
    }
  }
  return readGate(ctx, name, tag, path, wait, json);
}

}  // namespace morvend
