
#include "cli/escape.hpp"
#include "cli/gofmt.hpp"
#include "cli/io.hpp"
#include "cli/output.hpp"
#include "cli/text.hpp"
#include "portal/client.hpp"
#include "runs/api_run.hpp"
#include "runs/follow.hpp"

namespace morvend {

namespace {

std::string verdictText(const checkVerdict& c) {
  if (c.verdict == "first") return "first time seen";
  if (c.verdict == "new") return goSprintf("new: passed in the last %d run(s)", c.runs);
  if (c.verdict == "flaky")
    return goSprintf("flaky: failed %d of the last %d run(s)", c.fails, c.runs);
  if (c.verdict == "failing") return goSprintf("failing in all the last %d run(s)", c.runs);
  return "";
}

void printLines(const std::vector<std::string>& lines) {
  for (const auto& l : lines) out("    " + l + "\n");
}

void printFailure(const failureEntry& f) {
  std::string head = "\n" + f.scenario + ": " + f.result;
  if (!f.side.empty()) head += ", " + f.side + "'s side";
  if (!f.first_failed_step.empty()) head += ", first failed step " + f.first_failed_step;
  if (!f.error.empty()) head += ": " + f.error;
  out(head + "\n");
  for (const auto& c : f.failed_checks) {
    std::string line = "  check " + c.name + " " + c.result;
    if (!c.reason.empty()) line += ": " + c.reason;
    out(line + " [" + verdictText(c) + "]\n");
  }
  if (!f.log.empty()) {
    out("  log:\n");
    printLines(f.log);
  }
  if (!f.out_of_memory.empty()) {
    out("  out of memory (test VMs have no swap: raise this VM's memory: in morvend.yaml, or use "
        "less):\n");
    printLines(f.out_of_memory);
  }
  for (const auto& x : f.excerpts) {
    outf("  %s (end):\n", x.file);
    printLines(x.lines);
  }
  if (!f.evidence.empty()) {
    std::vector<std::string> files;
    files.reserve(f.evidence.size());
    for (const auto& e : f.evidence) files.push_back(e.name + " (" + size(e.size) + ")");
    outf("  evidence: %s\n", join(files, ", "));
  }
}

void printDigest(const explainRecord& x) {
  std::string head = goSprintf("run #%d %s: %s, %d scenario(s) passed, %d not", x.id, x.project,
                               x.status, x.passed, x.failed);
  if (!x.error.empty()) head += " (" + x.error + ")";
  out(head + "\n");
  for (const auto& f : x.failures) printFailure(f);
  if (!x.benches_moved.empty()) {
    outf("\nbenchmarks moved against run #%d (the last passed):\n", x.baseline);
    for (const auto& b : x.benches_moved) {
      outf("  %s %s: %s -> %s %s (%+.0f%%)\n", b.scenario, b.name, goG(b.was), goG(b.now), b.unit,
           b.change * 100);
    }
  }
  if (x.failed > 0) {
    std::string more = goSprintf(
        "\nmore: morvend runs grep %d <regexp> [--scenario s] [--evidence]; morvend runs evidence "
        "%d <scenario> <file>",
        x.id, x.id);
    if (x.baseline != 0) more += goSprintf("; morvend runs diff %d %d", x.baseline, x.id);
    out(more + "\n");
  }
}

}  // namespace

Result<Json> getAnswer(const std::string& path, bool printRaw) {
  Json answer;
  std::string text;
  if (auto st = callKeepingText("GET", path, std::nullopt, &answer, &text); !st) {
    return std::unexpected(st.error());
  }
  if (printRaw) out(text + "\n");
  return answer;
}

Result<std::string> explain(const std::string& id, bool json) {
  auto answer = getAnswer("/api/runs/" + pathEscape(id) + "/explain", json);
  if (!answer) return std::unexpected(answer.error());
  // A digest that does not decode shows what did; the rest stays empty.
  explainRecord x;
  (void)decodeJson(*answer, x);
  if (!json) printDigest(x);
  return x.status;
}

int runsExplain(const std::string& id, bool json) {
  auto status = explain(id, json);
  if (!status) return failWith("morvend runs explain:", status.error());
  return json ? 0 : statusCode(*status);
}

}  // namespace morvend
