#include "runs/cmd_runs.hpp"

namespace morvend {

// clang-format off
const std::string_view runsUsage = R"USAGE(usage:
  morvend runs list
  morvend runs explain <id> [--json]      a failed run in a few lines: whose side, failed checks (new or flaky), the log lines that matter, evidence
  morvend runs grep <id> <regexp> [--scenario s] [-C n] [--evidence]   search the output (and text evidence) on the server
  morvend runs diff <from> <to> [--json]  what changed between two runs: scenarios, checks, benchmarks, durations
  morvend runs wait <id> --events         one line per change (scenario done, pause, end), not the output
  morvend runs start <project> [ref] [--version v] [--only a,b | --full] [--hold 30m] [--wait] [--junit FILE]
                                                                  prints the run id; --full: every scenario but manual ones;
                                                                  --wait: then as runs wait (one call: start, wait, digest);
                                                                  --hold: keep each scenario's VMs after its script (max 2h);
                                                                  --junit FILE: with --wait, then the results as a JUnit report
  morvend runs rerun <id> [--mode all|failed|from-failed] [--only a,b] [--ref r] [--hold 30m]
                                                                  failed and partial scenarios (or --only) again, linked;
                                                                  all: whole scenarios (default), failed: only the failed
                                                                  steps, from-failed: from the first failed step on
  morvend runs show <id>                                          status and the whole output
  morvend runs wait <id> [--output] [--junit FILE]                until it ends; exit 0 passed, 1 failed, 3 partial; prints a
                                                                  passed run's scenarios, a failed one's digest (as explain);
                                                                  --output: the whole output instead; --junit FILE: then the
                                                                  results as a JUnit report (output and exit code unchanged)
  morvend runs watch <id>                                         follow the output live; exit codes as wait
  morvend runs results <id> [--json] [--junit FILE]               steps, checks with reasons, benchmarks, evidence;
                                                                  --junit FILE: also as a JUnit XML report (-: on stdout instead)
  morvend runs evidence <id> <scenario> <file> [-o path] [--stall s]  one evidence file to stdout or path: resumed after breaks/stalls, SHA-256 verified
  morvend runs evidence <id> --all [--scenario s] [-o dir] [--stall s]
                                                                  every evidence file (or one scenario's) as dir/<scenario>/<name>
                                                                  (default run-<id>/), several at a time, each verified; files
                                                                  already there with the right digest are skipped
  morvend runs vms <id> [--json]                                  the run's VMs: host, address, lease time, live or gone
  morvend runs pauses <id> [--json]                               paused scenarios
  morvend runs decide <id> <scenario> continue|stop               answer a pause, or release a hold (admin)
  morvend runs exec <id> <vm> [--timeout 60s] -- <command...>     run a command in a VM of a paused or held scenario (admin, logged)
  morvend runs console <id> <vm>                                  the VM's serial console here; typing while paused or held; Ctrl-] quits
  morvend runs retry <id> <scenario> [--step s] [--ref r]         rerun a paused or held scenario's script (or one step) on its VMs
                                                                  with the script at r (default: the branch now); experimental,
                                                                  recorded as <scenario>.retryN, never changes the outcome
  morvend runs cancel <id>                                        stop a run (admin)
token: ~/.config/morvend/token (create it in the portal, chmod 600;
       on Windows C:\Users\<you>\.config\morvend\token)
)USAGE";
// clang-format on

}  // namespace morvend
