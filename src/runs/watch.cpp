
#include "cli/clock.hpp"
#include "cli/context.hpp"
#include "cli/out_status.hpp"
#include "cli/output.hpp"
#include "portal/client.hpp"
#include "runs/api_run.hpp"
#include "runs/follow.hpp"
#include "runs/stall.hpp"

namespace morvend {

int runsWatch(Context& ctx, const std::string& id) {
  size_t shown = 0;
  long long warned = 0;
  for (bool first = true;; first = false) {
    if (!first) ctx.clock->sleep(watchPollEvery);
    apiRun run;
    // Unlike wait, the first failed poll ends the watch.
    if (auto st = callInto(ctx, "GET", "/api/runs/" + id, std::nullopt, run); !st) {
      return failWith(ctx.io, "morvend runs watch:", st.error());
    }
    if (run.output.size() > shown) {
      out(ctx, std::string_view(run.output).substr(shown));
      // Output nobody can read any more ends the watch; the exit says why.
      if (!flushOut(ctx.io)) return 1;
      shown = run.output.size();
    }
    warnStall(ctx, warned, run);
    if (run.status == "running") continue;
    std::string last = goSprintf("\nrun #%d: %s", run.id, run.status);
    if (!run.error.empty()) last += " (" + run.error + ")";
    out(ctx, last + "\n");
    return statusCode(run.status);
  }
}

}  // namespace morvend
