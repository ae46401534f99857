/*
 * Builds a run's stall message and warns at most once per whole stall period, with the caller
 * keeping the count between polls.
 */
#include "runs/stall.hpp"

#include "cli/context.hpp"
#include "cli/duration.hpp"

namespace morvend {

std::string stallText(const apiRun& run) {
  if (!run.stalled || !run.idle_s) return "";
  return goSprintf("run #%d: no progress for %s (last: %s)", run.id, formatSeconds(*run.idle_s),
                   run.last_line);
}

void warnStall(Context& ctx, long long& warned, const apiRun& run) {
  if (run.stalled && run.idle_s && run.stall_s > 0) {
    // Example: stall_s 300 and idle_s 650 give k 2, so nothing more prints until idle reaches 900.
    long long k = *run.idle_s / run.stall_s;
    if (k > warned) {
      warned = k;
      err(ctx, "morvend: STALLED " + stallText(run) + "\n");
    }
    return;
  }
  // Any poll that is not stalled resets the count, so a later stall warns again from its first
  // period.
  warned = 0;
}

}  // namespace morvend
