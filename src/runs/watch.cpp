
#include "cli/clock.hpp"
#include "cli/io.hpp"
#include "cli/out_status.hpp"
#include "cli/output.hpp"
#include "portal/client.hpp"
#include "runs/api_run.hpp"
#include "runs/follow.hpp"
#include "runs/stall.hpp"

namespace morvend {

int runsWatch(const std::string& id) {
  size_t shown = 0;
  long long warned = 0;
  for (bool first = true;; first = false) {
    if (!first) currentClock().sleep(watchPollEvery);
    apiRun run;
    // Unlike wait, the first failed poll ends the watch.
    if (auto st = callInto("GET", "/api/runs/" + id, std::nullopt, run); !st) {
      return failWith("morvend runs watch:", st.error());
    }
    if (run.output.size() > shown) {
      out(std::string_view(run.output).substr(shown));
      // Output nobody can read any more ends the watch; the exit says why.
      if (!flushOut()) return 1;
      shown = run.output.size();
    }
    warnStall(warned, run);
    if (run.status == "running") continue;
    std::string last = goSprintf("\nrun #%d: %s", run.id, run.status);
    if (!run.error.empty()) last += " (" + run.error + ")";
    out(last + "\n");
    return statusCode(run.status);
  }
}

}  // namespace morvend
