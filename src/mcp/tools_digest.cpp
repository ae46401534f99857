// The tools that read what a run left: its digest, results, output search,
// comparison with another run, and one text evidence file. The portal does
// the work; these pass its answers through.
#include <algorithm>
#include <map>

#include "cli/escape.hpp"
#include "mcp/catalogue.hpp"
#include "portal/client.hpp"

namespace morvend {

namespace {

constexpr int64_t evidenceDefault = 20000;
constexpr int64_t evidenceMost = 200000;

Json runId() {
  return num("run id");
}

// A GET of one run's sub-path, passed through.
std::function<Result<Json>(const Json&)> passRun(std::string rest) {
  return [rest](const Json& a) -> Result<Json> {
    auto path = runPath(a, rest);
    if (!path) return std::unexpected(path.error());
    return get(*path);
  };
}

Result<Json> runGrep(const Json& a) {
  std::map<std::string, std::string> query = {{"re", argS(a, "regexp")}};
  if (std::string s = argS(a, "scenario"); !s.empty()) query["scenario"] = s;
  if (std::string c = argS(a, "context"); !c.empty()) query["context"] = c;
  if (argB(a, "evidence")) query["evidence"] = "1";
  auto path = runPath(a, "/grep?" + encodeQuery(query));
  if (!path) return std::unexpected(path.error());
  return get(*path);
}

Result<Json> runDiff(const Json& a) {
  return get("/api/runs/" + pathEscape(argS(a, "from")) + "/diff/" + pathEscape(argS(a, "to")));
}

Result<Json> evidenceRead(const Json& a) {
  auto path = runPath(
      a, "/evidence/" + pathEscape(argS(a, "scenario")) + "/" + pathEscape(argS(a, "file")));
  if (!path) return std::unexpected(path.error());
  auto body = callRaw("GET", *path);
  if (!body) return std::unexpected(body.error());
  auto most =
      static_cast<size_t>(std::min(argN(a, "max_bytes").value_or(evidenceDefault), evidenceMost));
  Json value = Json::object();
  value["size"] = body->size();
  if (body->size() <= most) {
    value["text"] = std::move(*body);
  } else if (argB(a, "tail")) {
    value["text"] = body->substr(body->size() - most);
    value["from_end"] = true;
  } else {
    value["text"] = body->substr(0, most);
    value["truncated"] = true;
  }
  return value;
}

}  // namespace

mcpTool runExplainTool() {
  return {"run_explain",
          "A run's digest: per failed scenario whose side it is, failed checks (new, flaky or "
          "always failing over "
          "the project's last runs), first failed step, the log lines that matter, evidence files; "
          "benchmarks that "
          "moved against the last passed run.",
          schema({{"id", runId()}}, {"id"}), passRun("/explain")};
}

mcpTool runGrepTool() {
  return {"run_grep",
          "Search a run's output (and with evidence: its text evidence files) for a regular "
          "expression (RE2); up "
          "to 300 matches with context.",
          schema({{"id", runId()},
                  {"regexp", str("RE2 regular expression")},
                  {"scenario", str("only this scenario's lines and evidence")},
                  {"context", num("lines before and after (0-10)")},
                  {"evidence", flagB("also the text evidence files")}},
                 {"id", "regexp"}),
          runGrep};
}

mcpTool runDiffTool() {
  return {"run_diff",
          "What changed from one run to another: scenarios, checks, benchmarks, durations.",
          schema({{"from", num("the earlier run")}, {"to", num("the later run")}}, {"from", "to"}),
          runDiff};
}

mcpTool runResultsTool() {
  return {"run_results", "A run's steps, checks (with reasons) and benchmarks.",
          schema({{"id", runId()}}, {"id"}), passRun("/results")};
}

mcpTool evidenceReadTool() {
  return {"evidence_read",
          "A text evidence file of a run's scenario (at most max_bytes, default 20000, from the "
          "end when tail is "
          "true).",
          schema({{"id", runId()},
                  {"scenario", str("scenario")},
                  {"file", str("file name")},
                  {"max_bytes", num("at most this many bytes")},
                  {"tail", flagB("the end of the file instead of its start")}},
                 {"id", "scenario", "file"}),
          evidenceRead};
}

}  // namespace morvend
