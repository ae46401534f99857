/*
 * Turns a run's status into an exit code, prints one summary line per run and accepts a run id
 * text only if it is a whole base-10 integer.
 */
#include <charconv>

#include "cli/context.hpp"
#include "runs/api_run.hpp"
#include "runs/cmd_runs.hpp"
#include "runs/stall.hpp"

namespace morvend {

// "passed" gives 0 and "partial" gives 3; "failed", any other status and an empty one give 1.
int statusCode(const std::string& status) {
  if (status == "passed") return 0;
  if (status == "partial") return 3;
  return 1;
}

void printRunLine(Context& ctx, const apiRun& run) {
  std::string line = goSprintf("run #%d %s %s: %s", run.id, run.kind, run.args, run.status);
  if (std::string stall = stallText(run); !stall.empty()) line += " - STALLED, " + stall;
  if (!run.error.empty()) line += " (" + run.error + ")";
  out(ctx, line + "\n");
}

bool checkRunId(Context& ctx, const std::string& id) {
  std::string_view s = id;
  // One sign only: from_chars takes a "-" itself, so "+-5" must not pass.
  if (s.size() > 1 && s[0] == '+' && s[1] != '-') s.remove_prefix(1);
  int64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // Passes only if the whole text parsed: "12x" stops at the 'x', and an empty text or a value
  // outside int64 fails.
  if (!s.empty() && ec == std::errc() && p == s.data() + s.size()) return true;
  err(ctx, "morvend runs: run id: a number\n");
  return false;
}

}  // namespace morvend
