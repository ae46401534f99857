
/*
 * Fetches a run's failure digest from the portal and prints it as text, or with --json passes on
 * the portal's answer as received. getAnswer does the GET and the optional raw print. explain
 * decodes the answer into an explainRecord and hands it to printDigest, which prints the run's
 * headline, each failure through printFailure, the moved benchmarks and the follow-up commands.
 * runsExplain turns the run's status into the exit code.
 */
#include "cli/context.hpp"
#include "cli/escape.hpp"
#include "cli/gofmt.hpp"
#include "cli/output.hpp"
#include "cli/text.hpp"
#include "portal/client.hpp"
#include "runs/api_run.hpp"
#include "runs/follow.hpp"

namespace morvend {

namespace {

// An unknown verdict gives an empty string, so that check line ends in "[]".
std::string verdictText(const checkVerdict& c) {
  if (c.verdict == "first") return "first time seen";
  if (c.verdict == "new") return goSprintf("new: passed in the last %d run(s)", c.runs);
  if (c.verdict == "flaky")
    return goSprintf("flaky: failed %d of the last %d run(s)", c.fails, c.runs);
  if (c.verdict == "failing") return goSprintf("failing in all the last %d run(s)", c.runs);
  return "";
}

void printLines(Context& ctx, const std::vector<std::string>& lines) {
  for (const auto& l : lines) out(ctx, "    " + l + "\n");
}

// Parts of the header are added only when present: scenario "s", result FAIL and first failed step
// "boot" give "s: FAIL, first failed step boot".
void printFailure(Context& ctx, const failureEntry& f) {
  std::string head = "\n" + f.scenario + ": " + f.result;
  if (!f.side.empty()) head += ", " + f.side + "'s side";
  if (!f.first_failed_step.empty()) head += ", first failed step " + f.first_failed_step;
  if (!f.error.empty()) head += ": " + f.error;
  out(ctx, head + "\n");
  for (const auto& c : f.failed_checks) {
    std::string line = "  check " + c.name + " " + c.result;
    if (!c.reason.empty()) line += ": " + c.reason;
    out(ctx, line + " [" + verdictText(c) + "]\n");
  }
  if (!f.log.empty()) {
    out(ctx, "  log:\n");
    printLines(ctx, f.log);
  }
  if (!f.out_of_memory.empty()) {
    out(ctx,
        "  out of memory (test VMs have no swap: raise this VM's memory: in morvend.yaml, or use "
        "less):\n");
    printLines(ctx, f.out_of_memory);
  }
  for (const auto& x : f.excerpts) {
    outf(ctx, "  %s (end):\n", x.file);
    printLines(ctx, x.lines);
  }
  if (!f.evidence.empty()) {
    std::vector<std::string> files;
    files.reserve(f.evidence.size());
    for (const auto& e : f.evidence) files.push_back(e.name + " (" + size(e.size) + ")");
    outf(ctx, "  evidence: %s\n", join(files, ", "));
  }
}

void printDigest(Context& ctx, const explainRecord& x) {
  std::string head = goSprintf("run #%d %s: %s, %d scenario(s) passed, %d not", x.id, x.project,
                               x.status, x.passed, x.failed);
  if (!x.error.empty()) head += " (" + x.error + ")";
  out(ctx, head + "\n");
  for (const auto& f : x.failures) printFailure(ctx, f);
  if (!x.benches_moved.empty()) {
    outf(ctx, "\nbenchmarks moved against run #%d (the last passed):\n", x.baseline);
    for (const auto& b : x.benches_moved) {
      // change is a fraction, so 0.123 prints as +12% and -0.05 as -5%; the + flag puts a sign on
      // every value.
      outf(ctx, "  %s %s: %s -> %s %s (%+.0f%%)\n", b.scenario, b.name, goG(b.was), goG(b.now),
           b.unit, b.change * 100);
    }
  }
  // Follow-up commands appear only when some scenario failed; the diff suggestion also needs a
  // baseline, where 0 is taken as no baseline.
  if (x.failed > 0) {
    std::string more = goSprintf(
        "\nmore: morvend runs grep %d <regexp> [--scenario s] [--evidence]; morvend runs evidence "
        "%d <scenario> <file>",
        x.id, x.id);
    if (x.baseline != 0) more += goSprintf("; morvend runs diff %d %d", x.baseline, x.id);
    out(ctx, more + "\n");
  }
}

}  // namespace

Result<Json> getAnswer(Context& ctx, const std::string& path, bool printRaw) {
  Json answer;
  std::string text;
  // The raw text is kept next to the parsed JSON so that --json can print the answer exactly as
  // received.
  if (auto st = callKeepingText(ctx, "GET", path, std::nullopt, &answer, &text); !st) {
    return std::unexpected(st.error());
  }
  if (printRaw) out(ctx, text + "\n");
  return answer;
}

Result<std::string> explain(Context& ctx, const std::string& id, bool json) {
  auto answer = getAnswer(ctx, "/api/runs/" + pathEscape(id) + "/explain", json);
  if (!answer) return std::unexpected(answer.error());
  // A digest that does not decode shows what did; the rest stays empty.
  explainRecord x;
  (void)decodeJson(*answer, x);
  if (!json) printDigest(ctx, x);
  return x.status;
}

int runsExplain(Context& ctx, const std::string& id, bool json) {
  auto status = explain(ctx, id, json);
  if (!status) return failWith(ctx.io, "morvend runs explain:", status.error());
  // With --json the exit is 0 whatever the status; otherwise statusCode maps the status.
  return json ? 0 : statusCode(*status);
}

}  // namespace morvend
