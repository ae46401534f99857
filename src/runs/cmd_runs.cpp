#include "runs/cmd_runs.hpp"

#include "cli/io.hpp"
#include "cli/output.hpp"
#include "cli/sub_command.hpp"
#include "runs/follow.hpp"
#include "runs/junit.hpp"

namespace morvend {

int runsUsageError() {
  err(runsUsage);
  return 2;
}

namespace {

// `results` and `explain` take --json only as the word right after the id.
bool jsonRightAfterId(const Words& r) {
  return r.size() > 1 && r[1] == "--json";
}

int runsWaitWords(const Words& r) {
  if (!checkRunId(r[0])) return 1;
  auto junit = takeJUnitFlag(wordsFrom(r, 1), false);
  if (!junit) {
    failWith("morvend runs wait:", junit.error());
    return 2;
  }
  const Words& after = junit->rest;
  int code = hasFlag(after, "--events").on ? runsWaitEvents(r[0])
                                           : runWait(r[0], hasFlag(after, "--output").on);
  if (!junit->target) return code;
  return finishWithJUnit("morvend runs wait:", r[0], *junit->target, code);
}

int runsResultsWords(const Words& r) {
  bool json = jsonRightAfterId(r);
  auto junit = takeJUnitFlag(wordsFrom(r, 1), true);
  if (junit && junit->target == "-" && json) {
    junit = fail("--junit - and --json would both write to standard output");
  }
  if (!junit) {
    failWith("morvend runs results:", junit.error());
    return 2;
  }
  return runResults(r[0], json, junit->target);
}

// Each takes the id first where it has one, then everything after it.
const SubCommand subCommands[] = {
    {"list", anyArgs, [](const Words&) { return runsList(); }},
    {"start", atLeast(1), [](const Words& r) { return runsStart(r); }},
    {"rerun", atLeast(1), [](const Words& r) { return runsRerun(r[0], wordsFrom(r, 1)); }},
    {"show", atLeast(1), [](const Words& r) { return runsShow(r[0]); }},
    {"cancel", atLeast(1), [](const Words& r) { return runsCancel(r[0]); }},
    {"wait", atLeast(1), [](const Words& r) { return runsWaitWords(r); }},
    {"watch", atLeast(1), [](const Words& r) { return runsWatch(r[0]); }},
    {"results", atLeast(1), [](const Words& r) { return runsResultsWords(r); }},
    {"explain", atLeast(1), [](const Words& r) { return runsExplain(r[0], jsonRightAfterId(r)); }},
    {"grep", anyArgs, [](const Words& r) { return runsGrep(r); }},
    {"diff", anyArgs, [](const Words& r) { return runsDiff(r); }},
    {"evidence", anyArgs, [](const Words& r) { return runsEvidence(r); }},
    {"vms", atLeast(1),
     [](const Words& r) { return runsVMs(r[0], hasFlag(wordsFrom(r, 1), "--json").on); }},
    {"pauses", atLeast(1),
     [](const Words& r) { return runsPauses(r[0], hasFlag(wordsFrom(r, 1), "--json").on); }},
    {"decide", atLeast(3), [](const Words& r) { return runsDecide(r[0], r[1], r[2]); }},
    {"exec", anyArgs, [](const Words& r) { return runsExec(r); }},
    {"console", atLeast(2), [](const Words& r) { return runsConsole(r[0], r[1]); }},
    {"retry", anyArgs, [](const Words& r) { return runsRetry(r); }},
    {"ports", atLeast(2), [](const Words& r) { return runsPorts(r[0], r[1]); }},
    {"web", anyArgs, [](const Words& r) { return runsWeb(r); }},
};

}  // namespace

int cmdRuns(const Words& words) {
  if (auto code = runSubCommand(subCommands, words)) return *code;
  return runsUsageError();
}

}  // namespace morvend
