// The tools that read what a run left: its digest, results, output search,
// comparison with another run, and one text evidence file. The portal does
// the work; these pass its answers through.
#include <algorithm>
#include <map>

#include "cli/context.hpp"
#include "cli/escape.hpp"
#include "mcp/catalogue.hpp"
#include "portal/client.hpp"

namespace morvend {

namespace {

// Number of bytes of text that evidence_read returns when max_bytes is not given.
constexpr int64_t evidenceDefault = 20000;
// Upper bound on max_bytes: a larger request is cut down to this, so asking for 500000 still
// yields at most 200000 bytes of text.
constexpr int64_t evidenceMost = 200000;

// A GET of one run's sub-path, passed through.
std::function<Result<Json>(Context&, const Json&, const ToolCall&)> passRun(
    const std::string& rest) {
  // The handler captures the sub-path by value, so each tool built from passRun keeps its own.
  // When runPath rejects the arguments, its error ends the call before any request is sent.
  return [rest](Context& ctx, const Json& a, const ToolCall&) -> Result<Json> {
    auto path = runPath(a, rest);
    if (!path) return std::unexpected(path.error());
    return passOn(ctx, *path);
  };
}

Result<Json> runGrep(Context& ctx, const Json& a, const ToolCall&) {
  // The regexp is always sent, even when empty. Scenario and context are added only when
  // non-empty, and evidence only when true, as the value 1.
  std::map<std::string, std::string> query = {{"re", argS(a, "regexp")}};
  if (std::string s = argS(a, "scenario"); !s.empty()) query["scenario"] = s;
  if (std::string c = argS(a, "context"); !c.empty()) query["context"] = c;
  if (argB(a, "evidence")) query["evidence"] = "1";
  // The query is appended after the run's own path, so runPath's check of the run reference
  // applies here too.
  auto path = runPath(a, "/grep?" + encodeQuery(query));
  if (!path) return std::unexpected(path.error());
  return passOn(ctx, *path);
}

Result<Json> runDiff(Context& ctx, const Json& a, const ToolCall&) {
  // Unlike the other run tools, this builds the path directly. Both run references go through
  // pathEscape only, with no runPath check.
  return passOn(ctx,
                "/api/runs/" + pathEscape(argS(a, "from")) + "/diff/" + pathEscape(argS(a, "to")));
}

Result<Json> evidenceRead(Context& ctx, const Json& a, const ToolCall&) {
  auto path = runPath(
      a, "/evidence/" + pathEscape(argS(a, "scenario")) + "/" + pathEscape(argS(a, "file")));
  if (!path) return std::unexpected(path.error());
  // The file is fetched whole with callRaw rather than passed on, because its text is cut here to
  // the byte limit.
  auto body = callRaw(ctx, "GET", *path);
  if (!body) return std::unexpected(body.error());
  // The limit is max_bytes, or 20000 when absent, then capped at 200000. For example, max_bytes
  // 500000 gives 200000.
  auto most =
      static_cast<size_t>(std::min(argN(a, "max_bytes").value_or(evidenceDefault), evidenceMost));
  Json value = Json::object();
  // size is always the length of the whole fetched file, not of the text kept, so the caller can
  // tell how much was left out.
  value["size"] = body->size();
  // Worked example: a 50000-byte file with the default limit gives bytes 0 to 19999 with truncated
  // set; with tail it gives bytes 30000 to 49999 with from_end set. A file within the limit is
  // moved in whole, with neither flag.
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

// Passes the portal's digest of the run through unchanged. Its output schema says only that the
// value is an object.
mcpTool runExplainTool() {
  return {.name = "run_explain",
          .title = "Explain a run's failures",
          .description =
              "A run's digest: per failed scenario whose side it is, failed checks (new, flaky or "
              "always failing over the project's last runs), first failed step, the log lines "
              "that matter, evidence files; benchmarks that moved against the last passed run.",
          .inputSchema = schema({{"id", runId()}}, {"id"}),
          .outputSchema = anyObject("the portal's failure digest of the run"),
          .run = passRun("/explain")};
}

// The 300-match limit and the 0-10 context range are stated to the agent in the description and
// schema. runGrep sends the values on without checking them.
mcpTool runGrepTool() {
  return {.name = "run_grep",
          .title = "Search a run's output",
          .description =
              "Search a run's output (and with evidence: its text evidence files) for a "
              "regular expression (RE2); up to 300 matches with context.",
          .inputSchema = schema({{"id", runId()},
                                 {"regexp", str("RE2 regular expression")},
                                 {"scenario", str("only this scenario's lines and evidence")},
                                 {"context", num("lines before and after (0-10)")},
                                 {"evidence", flagB("also the text evidence files")}},
                                {"id", "regexp"}),
          .outputSchema = anyObject("the portal's matches, with their context"),
          .run = runGrep};
}

// Both runs are declared as numbers, and both are required.
mcpTool runDiffTool() {
  return {.name = "run_diff",
          .title = "Compare two runs",
          .description =
              "What changed from one run to another: scenarios, checks, benchmarks, durations.",
          .inputSchema = schema({{"from", num("the earlier run")}, {"to", num("the later run")}},
                                {"from", "to"}),
          .outputSchema = anyObject("the portal's comparison of the two runs"),
          .run = runDiff};
}

// The same pass-through as run_explain, under the /results sub-path instead.
mcpTool runResultsTool() {
  return {.name = "run_results",
          .title = "Run results",
          .description = "A run's steps, checks (with reasons) and benchmarks.",
          .inputSchema = schema({{"id", runId()}}, {"id"}),
          .outputSchema = anyObject("the portal's results of the run, per scenario"),
          .run = passRun("/results")};
}

// The output schema requires only size and text. evidenceRead sets truncated or from_end only when
// it cuts the file, and never both at once.
mcpTool evidenceReadTool() {
  return {.name = "evidence_read",
          .title = "Read an evidence file",
          .description =
              "A text evidence file of a run's scenario (at most max_bytes, default "
              "20000, from the end when tail is true).",
          .inputSchema = schema({{"id", runId()},
                                 {"scenario", str("scenario")},
                                 {"file", str("file name")},
                                 {"max_bytes", num("at most this many bytes")},
                                 {"tail", flagB("the end of the file instead of its start")}},
                                {"id", "scenario", "file"}),
          .outputSchema = schema({{"size", num("the bytes fetched")},
                                  {"text", str("the file, or the part of it that fits")},
                                  {"truncated", flagB("true: text is the start of a longer file")},
                                  {"from_end", flagB("true: text is the end of a longer file")}},
                                 {"size", "text"}),
          .run = evidenceRead};
}

}  // namespace morvend
