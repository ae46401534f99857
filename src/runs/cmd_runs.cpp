#include "runs/cmd_runs.hpp"

#include <functional>
#include <map>

#include "cli/context.hpp"
#include "cli/output.hpp"
#include "runs/follow.hpp"
#include "runs/junit.hpp"

namespace morvend {

int runsUsageError(Context& ctx) {
  err(ctx, runsUsage);
  return 2;
}

namespace {

// A sub-command: how many words it needs after its own word, and what runs it
// with those words (the id first, then everything after the sub-command word).
struct SubCommand {
  size_t words;
  std::function<int(Context& ctx, const Words& rest)> run;
};

// `results` and `explain` take --json only as the word right after the id.
bool jsonRightAfterId(const Words& r) {
  return r.size() > 1 && r[1] == "--json";
}

int runsWaitWords(Context& ctx, const Words& r) {
  if (!checkRunId(ctx, r[0])) return 1;
  auto junit = takeJUnitFlag(Words(r.begin() + 1, r.end()), false);
  if (!junit) {
    failWith(ctx.io, "morvend runs wait:", junit.error());
    return 2;
  }
  const Words& after = junit->rest;
  int code = hasFlag(after, "--events").second
                 ? runsWaitEvents(ctx, r[0])
                 : runWait(ctx, r[0], hasFlag(after, "--output").second);
  if (!junit->target) return code;
  return finishWithJUnit(ctx, "morvend runs wait:", r[0], *junit->target, code);
}

int runsResultsWords(Context& ctx, const Words& r) {
  bool json = jsonRightAfterId(r);
  auto junit = takeJUnitFlag(Words(r.begin() + 1, r.end()), true);
  if (junit && junit->target == "-" && json) {
    junit = fail("--junit - and --json would both write to standard output");
  }
  if (!junit) {
    failWith(ctx.io, "morvend runs results:", junit.error());
    return 2;
  }
  return runResults(ctx, r[0], json, junit->target);
}

const std::map<std::string, SubCommand, std::less<>>& subCommands(Context& ctx) {
  static const std::map<std::string, SubCommand, std::less<>> table = {
      {"list", {0, [](Context& ctx, const Words&) { return runsList(ctx); }}},
      {"start", {1, [](Context& ctx, const Words& r) { return runsStart(ctx, r); }}},
      {"rerun",
       {1, [](Context& ctx,
              const Words& r) { return runsRerun(ctx, r[0], Words(r.begin() + 1, r.end())); }}},
      {"show", {1, [](Context& ctx, const Words& r) { return runsShow(ctx, r[0]); }}},
      {"cancel", {1, [](Context& ctx, const Words& r) { return runsCancel(ctx, r[0]); }}},
      {"wait", {1, [](Context& ctx, const Words& r) { return runsWaitWords(ctx, r); }}},
      {"watch", {1, [](Context& ctx, const Words& r) { return runsWatch(ctx, r[0]); }}},
      {"results", {1, [](Context& ctx, const Words& r) { return runsResultsWords(ctx, r); }}},
      {"explain",
       {1,
        [](Context& ctx, const Words& r) { return runsExplain(ctx, r[0], jsonRightAfterId(r)); }}},
      {"grep", {0, [](Context& ctx, const Words& r) { return runsGrep(ctx, r); }}},
      {"diff", {0, [](Context& ctx, const Words& r) { return runsDiff(ctx, r); }}},
      {"evidence", {0, [](Context& ctx, const Words& r) { return runsEvidence(ctx, r); }}},
      {"vms",
       {1,
        [](Context& ctx, const Words& r) {
          return runsVMs(ctx, r[0], hasFlag(Words(r.begin() + 1, r.end()), "--json").second);
        }}},
      {"pauses",
       {1,
        [](Context& ctx, const Words& r) {
          return runsPauses(ctx, r[0], hasFlag(Words(r.begin() + 1, r.end()), "--json").second);
        }}},
      {"decide",
       {3, [](Context& ctx, const Words& r) { return runsDecide(ctx, r[0], r[1], r[2]); }}},
      {"exec", {0, [](Context& ctx, const Words& r) { return runsExec(ctx, r); }}},
      {"console", {2, [](Context& ctx, const Words& r) { return runsConsole(ctx, r[0], r[1]); }}},
      {"retry", {0, [](Context& ctx, const Words& r) { return runsRetry(ctx, r); }}},
      {"ports", {2, [](Context& ctx, const Words& r) { return runsPorts(ctx, r[0], r[1]); }}},
      {"web", {0, [](Context& ctx, const Words& r) { return runsWeb(ctx, r); }}},
  };
  return table;
}

}  // namespace

int cmdRuns(Context& ctx, const Words& words) {
  if (words.empty()) return runsUsageError(ctx);
  auto it = subCommands(ctx).find(words[0]);
  Words rest(words.begin() + 1, words.end());
  if (it == subCommands(ctx).end() || rest.size() < it->second.words) return runsUsageError(ctx);
  return it->second.run(ctx, rest);
}

}  // namespace morvend
