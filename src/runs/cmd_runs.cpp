#include "runs/cmd_runs.hpp"

#include <functional>
#include <map>

#include "cli/io.hpp"
#include "cli/output.hpp"
#include "runs/follow.hpp"
#include "runs/junit.hpp"

namespace morvend {

int runsUsageError() {
  err(runsUsage);
  return 2;
}

namespace {

// A sub-command: how many words it needs after its own word, and what runs it
// with those words (the id first, then everything after the sub-command word).
struct SubCommand {
  size_t words;
  std::function<int(const Words& rest)> run;
};

// `results` and `explain` take --json only as the word right after the id.
bool jsonRightAfterId(const Words& r) {
  return r.size() > 1 && r[1] == "--json";
}

int runsWaitWords(const Words& r) {
  if (!checkRunId(r[0])) return 1;
  auto junit = takeJUnitFlag(Words(r.begin() + 1, r.end()), false);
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
  auto junit = takeJUnitFlag(Words(r.begin() + 1, r.end()), true);
  if (junit && junit->target == "-" && json) {
    junit = fail("--junit - and --json would both write to standard output");
  }
  if (!junit) {
    failWith("morvend runs results:", junit.error());
    return 2;
  }
  return runResults(r[0], json, junit->target);
}

const std::map<std::string, SubCommand, std::less<>>& subCommands() {
  static const std::map<std::string, SubCommand, std::less<>> table = {
      {"list", {0, [](const Words&) { return runsList(); }}},
      {"start", {1, [](const Words& r) { return runsStart(r); }}},
      {"rerun", {1, [](const Words& r) { return runsRerun(r[0], Words(r.begin() + 1, r.end())); }}},
      {"show", {1, [](const Words& r) { return runsShow(r[0]); }}},
      {"cancel", {1, [](const Words& r) { return runsCancel(r[0]); }}},
      {"wait", {1, [](const Words& r) { return runsWaitWords(r); }}},
      {"watch", {1, [](const Words& r) { return runsWatch(r[0]); }}},
      {"results", {1, [](const Words& r) { return runsResultsWords(r); }}},
      {"explain", {1, [](const Words& r) { return runsExplain(r[0], jsonRightAfterId(r)); }}},
      {"grep", {0, [](const Words& r) { return runsGrep(r); }}},
      {"diff", {0, [](const Words& r) { return runsDiff(r); }}},
      {"evidence", {0, [](const Words& r) { return runsEvidence(r); }}},
      {"vms",
       {1,
        [](const Words& r) {
          return runsVMs(r[0], hasFlag(Words(r.begin() + 1, r.end()), "--json").on);
        }}},
      {"pauses",
       {1,
        [](const Words& r) {
          return runsPauses(r[0], hasFlag(Words(r.begin() + 1, r.end()), "--json").on);
        }}},
      {"decide", {3, [](const Words& r) { return runsDecide(r[0], r[1], r[2]); }}},
      {"exec", {0, [](const Words& r) { return runsExec(r); }}},
      {"console", {2, [](const Words& r) { return runsConsole(r[0], r[1]); }}},
      {"retry", {0, [](const Words& r) { return runsRetry(r); }}},
      {"ports", {2, [](const Words& r) { return runsPorts(r[0], r[1]); }}},
      {"web", {0, [](const Words& r) { return runsWeb(r); }}},
  };
  return table;
}

}  // namespace

int cmdRuns(const Words& words) {
  if (words.empty()) return runsUsageError();
  auto it = subCommands().find(words[0]);
  Words rest(words.begin() + 1, words.end());
  if (it == subCommands().end() || rest.size() < it->second.words) return runsUsageError();
  return it->second.run(rest);
}

}  // namespace morvend
