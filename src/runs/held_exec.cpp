// Work inside a paused or held scenario: a command in one of its VMs, and a
// retry of its script on the VMs it kept.
#include <algorithm>
#include <chrono>
#include <vector>

#include "cli/clock.hpp"
#include "cli/context.hpp"
#include "cli/duration.hpp"
#include "cli/output.hpp"
#include "cli/text.hpp"
#include "portal/client.hpp"
#include "runs/cmd_runs.hpp"
#include "runs/held_api.hpp"

namespace morvend {

namespace {

// --timeout defaults to 60s and may not be over 30m; zero or negative values are refused as well.
constexpr auto execDefault = std::chrono::seconds(60);
constexpr auto execMax = std::chrono::minutes(30);
// The portal may use the whole timeout; the client waits a little longer.
constexpr auto execSlack = std::chrono::seconds(30);
constexpr auto retryPoll = std::chrono::seconds(3);

struct execAnswer {
  int64_t exit = 0;
  std::string stdout_;
  std::string stderr_;
  static constexpr auto fields() {
    return std::tuple{field("exit", &execAnswer::exit), field("stdout", &execAnswer::stdout_),
                      field("stderr", &execAnswer::stderr_)};
  }
};

}  // namespace

int runsExec(Context& ctx, const Words& words) {
  // Everything after the first "--" is the command. Before it come the run, the VM and any
  // --timeout, so at least two words must come before "--" and at least one after it.
  auto dashes = std::find(words.begin(), words.end(), "--");
  size_t before = static_cast<size_t>(dashes - words.begin());
  if (dashes == words.end() || before < 2 || dashes + 1 == words.end()) {
    err(ctx, "usage: morvend runs exec <run> <vm> [--timeout 60s] -- <command...>\n");
    return 2;
  }
  // Only the words between the VM and "--" are searched for --timeout, so the same word inside the
  // command is left alone.
  auto [timeoutText, ignored] = flag(Words(words.begin() + 2, dashes), "--timeout");
  Duration timeout = execDefault;
  if (!timeoutText.empty()) {
    auto d = parseDuration(timeoutText);
    if (!d || d->count() <= 0 || *d > execMax) {
      err(ctx, "morvend runs exec: --timeout up to 30m\n");
      return 2;
    }
    timeout = *d;
  }
  std::string command = join(Words(dashes + 1, words.end()), " ");
  // The portal is sent whole seconds, with any fraction cut off: 90500ms is sent as 90.
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout).count();
  Json body = {{"cmd", command}, {"timeout_s", seconds}, {"vm", words[1]}};
  Json answer;
  // The client waits for the timeout plus 30s, so the portal can use its whole timeout and still
  // answer: 60s becomes a 90s wait.
  if (auto st = callTimeout(ctx, "POST", "/api/runs/" + words[0] + "/exec", body, &answer,
                            timeout + execSlack);
      !st) {
    return failCLI(ctx.io, st.error());
  }
  execAnswer a;
  if (auto st = decodeJson(answer, a); !st) return failCLI(ctx.io, st.error());
  out(ctx, a.stdout_);
  err(ctx, a.stderr_);
  // Flushes stdout so the command's output is written before its exit code is returned.
  std::fflush(ctx.io.out);
  // Exit codes outside 0..255 cannot be a process status, so they become 1.
  return a.exit >= 0 && a.exit <= 255 ? static_cast<int>(a.exit) : 1;
}

int runsRetry(Context& ctx, const Words& words) {
  if (words.size() < 2) {
    err(ctx, "usage: morvend runs retry <run> <scenario> [--step s] [--ref r] [--no-wait]\n");
    return 2;
  }
  const std::string& id = words[0];
  auto [step, afterStep] = flag(Words(words.begin() + 2, words.end()), "--step");
  auto [ref, afterRef] = flag(afterStep, "--ref");
  bool noWait = hasFlag(afterRef, "--no-wait").on;

  Json body = {{"ref", ref}, {"scenario", words[1]}, {"step", step}};
  apiRetry started;
  if (auto st = callInto(ctx, "POST", "/api/runs/" + id + "/retry", body, started); !st)
    return failCLI(ctx.io, st.error());
  errf(ctx, "%s: %s at %s (experimental: never changes run #%s's outcome)\n", started.name,
       step.empty() ? "every step" : "step " + step, started.commit.substr(0, 12), id);
  if (noWait) {
    outf(ctx, "%s\n", started.name);
    return 0;
  }
  // Polls every 3 seconds with no upper bound. It stops only when the retry has a final result,
  // when the retry list comes back empty, or when a call fails.
  for (;;) {
    ctx.clock->sleep(retryPoll);
    std::vector<apiRetry> retries;
    if (auto st = callInto(ctx, "GET", "/api/runs/" + id + "/retries", std::nullopt, retries);
        !st) {
      return failCLI(ctx.io, st.error());
    }
    // An empty list is taken to mean the run has ended; a list that does not yet show this retry
    // just keeps polling.
    if (retries.empty()) {
      return failCLI(ctx.io,
                     fail(goSprintf("the run ended before %s finished", started.name)).error());
    }
    auto it = std::find_if(retries.begin(), retries.end(),
                           [&](const apiRetry& r) { return r.name == started.name; });
    if (it == retries.end() || it->result == "running") continue;
    outf(ctx, "%s\n", it->output);
    outf(ctx, "%s: %s (exit %d); its checks: morvend runs results %s\n", it->name, it->result,
         it->exit, id);
    // Only PASS exits 0; any other final result exits 1.
    return it->result == "PASS" ? 0 : 1;
  }
}

}  // namespace morvend
