/*
 * Dispatches `morvend runs <sub-command>`: cmdRuns hands the words to runSubCommand with the
 * subCommands table, whose entries pair a name, an argument-count rule and a lambda that gets the
 * words after the sub-command name, so r[0] is the run id where there is one. The wait and results
 * entries go through helpers that take out --junit and --json before calling the worker. When
 * runSubCommand yields no code, the runs usage text is printed and the exit code is 2.
 */
#include "runs/cmd_runs.hpp"

#include "cli/context.hpp"
#include "cli/output.hpp"
#include "cli/sub_command.hpp"
#include "runs/follow.hpp"
#include "runs/junit.hpp"

namespace morvend {

int runsUsageError(Context& ctx) {
  err(ctx, runsUsage);
  return 2;
}

namespace {

// `results` and `explain` take --json only as the word right after the id.
bool jsonRightAfterId(const Words& r) {
  // Only the second word counts, so `results 12 --json` is JSON mode but `results 12 --junit x
  // --json` is not; an id alone (size 1) never is.
  return r.size() > 1 && r[1] == "--json";
}

int runsWaitWords(Context& ctx, const Words& r) {
  // checkRunId prints its own error; a bad id exits 1, not the usage code 2.
  if (!checkRunId(ctx, r[0])) return 1;
  // The JUnit flag is looked for only after the id; its `rest` is what --events and --output are
  // then read from.
  auto junit = takeJUnitFlag(wordsFrom(r, 1), false);
  if (!junit) {
    failWith(ctx.io, "morvend runs wait:", junit.error());
    return 2;
  }
  const Words& after = junit->rest;
  // --events takes precedence: with both flags the event loop runs and --output is ignored.
  int code = hasFlag(after, "--events").on ? runsWaitEvents(ctx, r[0])
                                           : runWait(ctx, r[0], hasFlag(after, "--output").on);
  // Without --junit the wait's own exit code is returned unchanged; with it, finishWithJUnit gets
  // that code and its result is returned instead.
  if (!junit->target) return code;
  return finishWithJUnit(ctx, "morvend runs wait:", r[0], *junit->target, code);
}

int runsResultsWords(Context& ctx, const Words& r) {
  bool json = jsonRightAfterId(r);
  auto junit = takeJUnitFlag(wordsFrom(r, 1), true);
  // The clash is known only once both flags are parsed, so it is turned into the same error path
  // as a bad --junit and exits 2.
  if (junit && junit->target == "-" && json) {
    junit = fail("--junit - and --json would both write to standard output");
  }
  if (!junit) {
    failWith(ctx.io, "morvend runs results:", junit.error());
    return 2;
  }
  return runResults(ctx, r[0], json, junit->target);
}

// Each takes the id first where it has one, then everything after it.
const SubCommand subCommands[] = {
    {"list", anyArgs, [](Context& ctx, const Words&) { return runsList(ctx); }},
    {"start", atLeast(1), [](Context& ctx, const Words& r) { return runsStart(ctx, r); }},
    {"rerun", atLeast(1),
     [](Context& ctx, const Words& r) { return runsRerun(ctx, r[0], wordsFrom(r, 1)); }},
    {"show", atLeast(1), [](Context& ctx, const Words& r) { return runsShow(ctx, r[0]); }},
    {"cancel", atLeast(1), [](Context& ctx, const Words& r) { return runsCancel(ctx, r[0]); }},
    {"wait", atLeast(1), [](Context& ctx, const Words& r) { return runsWaitWords(ctx, r); }},
    {"watch", atLeast(1), [](Context& ctx, const Words& r) { return runsWatch(ctx, r[0]); }},
    {"results", atLeast(1), [](Context& ctx, const Words& r) { return runsResultsWords(ctx, r); }},
    {"explain", atLeast(1),
     [](Context& ctx, const Words& r) { return runsExplain(ctx, r[0], jsonRightAfterId(r)); }},
    {"grep", anyArgs, [](Context& ctx, const Words& r) { return runsGrep(ctx, r); }},
    {"diff", anyArgs, [](Context& ctx, const Words& r) { return runsDiff(ctx, r); }},
    {"evidence", anyArgs, [](Context& ctx, const Words& r) { return runsEvidence(ctx, r); }},
    {"vms", atLeast(1),
     [](Context& ctx, const Words& r) {
       // Unlike results and explain, vms and pauses accept --json anywhere after the id.
       return runsVMs(ctx, r[0], hasFlag(wordsFrom(r, 1), "--json").on);
     }},
    {"pauses", atLeast(1),
     [](Context& ctx, const Words& r) {
       return runsPauses(ctx, r[0], hasFlag(wordsFrom(r, 1), "--json").on);
     }},
    {"decide", atLeast(3),
     [](Context& ctx, const Words& r) { return runsDecide(ctx, r[0], r[1], r[2]); }},
    {"exec", anyArgs, [](Context& ctx, const Words& r) { return runsExec(ctx, r); }},
    {"console", atLeast(2),
     [](Context& ctx, const Words& r) { return runsConsole(ctx, r[0], r[1]); }},
    {"retry", anyArgs, [](Context& ctx, const Words& r) { return runsRetry(ctx, r); }},
    {"ports", atLeast(2), [](Context& ctx, const Words& r) { return runsPorts(ctx, r[0], r[1]); }},
    {"web", anyArgs, [](Context& ctx, const Words& r) { return runsWeb(ctx, r); }},
};

}  // namespace

int cmdRuns(Context& ctx, const Words& words) {
  if (auto code = runSubCommand(ctx, subCommands, words)) return *code;
  return runsUsageError(ctx);
}

}  // namespace morvend
