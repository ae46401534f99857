#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "cli/context.hpp"
#include "cli/gofmt.hpp"
#include "cli/text.hpp"
#include "mcp/calls.hpp"
#include "mcp/catalogue.hpp"
#include "mcp/cmd_mcp.hpp"
#include "mcp/line_reader.hpp"
#include "mcp/line_writer.hpp"
#include "mcp/rpc.hpp"
#include "portal/client.hpp"
#include "portal/newer.hpp"

namespace morvend {

namespace {

constexpr const char* newestProtocol = "2025-06-18";
// The dated protocol versions whose shapes this server speaks. Answers carry
// the newest version's keys whatever was agreed: older clients ignore keys
// they do not know.
constexpr std::string_view knownProtocols[] = {"2024-11-05", "2025-03-26", "2025-06-18"};
constexpr const char* instructions =
    "morvend runs a project's test scenarios on VMs in a lab. Start with run_start, follow with "
    "run_wait, read "
    "failures with run_explain (then run_grep, evidence_read); compare runs with run_diff.";
// Tool calls running at once; each holds a thread (a run_wait for up to 30
// minutes) and makes its own portal calls.
constexpr size_t mostCalls = 16;

// A text field of an object of parameters; empty when the parameters do not
// decode (not an object, or the field is not a string).
std::string paramText(const Json& params, std::string_view key) {
  if (!params.is_object()) return "";
  const Json* v = detail::findKey(params, key);
  return v && v->is_string() ? v->get<std::string>() : "";
}

std::string initialize(const Json& params) {
  std::string version = paramText(params, "protocolVersion");
  if (std::find(std::begin(knownProtocols), std::end(knownProtocols), version) ==
      std::end(knownProtocols)) {
    version = newestProtocol;
  }
  return resultText(Json{{"protocolVersion", version},
                         {"capabilities", {{"tools", Json::object()}}},
                         {"serverInfo", {{"name", "morvend"}, {"version", Version}}},
                         {"instructions", instructions}});
}

// A tool as tools/list shows it. A tool and its annotations are records, so
// their fields keep their declared order; the schemas inside are maps and
// have sorted keys.
Json toolRecord(const mcpTool& t) {
  Json annotations = {{"title", t.title},
                      {"readOnlyHint", t.hints.readOnly},
                      {"destructiveHint", t.hints.destructive},
                      {"idempotentHint", t.hints.idempotent},
                      {"openWorldHint", t.hints.openWorld}};
  return Json{{"name", t.name},
              {"title", t.title},
              {"description", t.description},
              {"inputSchema", sortKeys(t.inputSchema)},
              {"outputSchema", sortKeys(t.outputSchema)},
              {"annotations", std::move(annotations)}};
}

// The name and arguments of a call; both empty when the parameters do not
// decode, which then names no tool.
std::pair<std::string, Json> callParams(const Json& params) {
  if (!params.is_object()) return {"", Json::object()};
  const Json* name = detail::findKey(params, "name");
  const Json* arguments = detail::findKey(params, "arguments");
  if ((name && !name->is_null() && !name->is_string()) ||
      (arguments && !arguments->is_null() && !arguments->is_object())) {
    return {"", Json::object()};
  }
  std::string n = name && name->is_string() ? name->get<std::string>() : "";
  Json args = arguments && arguments->is_object() ? *arguments : Json::object();
  return {n, args};
}

// The host's token for progress of this request (params._meta.progressToken,
// a string or a number); null when it asked for none.
Json progressToken(const Json& params) {
  if (!params.is_object()) return nullptr;
  const Json* meta = detail::findKey(params, "_meta");
  if (!meta || !meta->is_object()) return nullptr;
  const Json* token = detail::findKey(*meta, "progressToken");
  if (!token || !(token->is_string() || token->is_number())) return nullptr;
  return *token;
}

// Request ids compared by value: the id of a request as written and the
// requestId of a cancel may differ in spacing or number form.
std::string idKey(const Json& id) {
  return id.dump();
}
std::string rawIdKey(std::string_view raw) {
  auto v = parseJson(raw);
  return v ? idKey(*v) : std::string(raw);
}

Json textContent(std::string text) {
  return Json::array({Json{{"type", "text"}, {"text", std::move(text)}}});
}

std::string toolResult(Context& ctx, const mcpTool& tool, const Json& arguments,
                       const ToolCall& call) {
  auto value = tool.run(ctx, arguments, call);
  if (!value)
    return resultText(Json{{"content", textContent(value.error().text)}, {"isError", true}});
  Json sorted = sortKeys(*value);
  Json result = {{"content", textContent(writeJson(sorted))}};
  if (auto structured = structuredValue(tool, sorted)) result["structuredContent"] = *structured;
  return resultText(result);
}

std::string busyResult() {
  return resultText(
      Json{{"content", textContent(goSprintf("busy: %d tool calls are running, the most at "
                                             "once; call again when one has ended",
                                             mostCalls))},
           {"isError", true}});
}

class Server {
 public:
  Server(const Context& ctx, std::FILE* out, bool readOnly)
      : ctx_(ctx), writer_(out), calls_(writer_, mostCalls) {
    Json list = Json::array();
    for (const auto& t : mcpTools()) {
      if (readOnly && !t.hints.readOnly) continue;
      offered_.push_back(&t);
      list.push_back(toolRecord(t));
    }
    // The catalogue never changes while the server runs: written once.
    listed_ = writeJson(Json{{"tools", std::move(list)}});
  }

  void handle(std::string_view line) {
    auto req = parseRequest(line);
    if (!req) return reply("null", "", rpcErr{parseErrorCode, "parse error"});
    if (!req->id) return notification(*req);
    const std::string& id = *req->id;
    if (req->method == "ping") return reply(id, "{}");
    if (req->method == "initialize") return reply(id, initialize(req->params));
    if (req->method == "tools/list") return reply(id, listed_);
    if (req->method == "tools/call") return toolsCall(id, req->params);
    reply(id, "", rpcErr{methodNotFoundCode, "method not found: " + req->method});
  }

  // Every call in flight ends and is answered (or, cancelled, is not).
  void finish() { calls_.finishAll(); }

 private:
  void reply(std::string_view id, std::string_view result,
             const std::optional<rpcErr>& error = std::nullopt) {
    writer_.write(answerLine(id, result, error));
  }

  // Only a cancel is acted on; every other notification is ignored.
  void notification(const rpcReq& req) {
    if (req.method != "notifications/cancelled" || !req.params.is_object()) return;
    if (const Json* id = detail::findKey(req.params, "requestId")) calls_.cancel(idKey(*id));
  }

  const mcpTool* find(std::string_view name) const {
    for (const mcpTool* t : offered_) {
      if (t->name == name) return t;
    }
    return nullptr;
  }

  void toolsCall(const std::string& id, const Json& params) {
    auto [name, arguments] = callParams(params);
    const mcpTool* tool = find(name);
    if (!tool) return reply(id, "", rpcErr{invalidParamsCode, "unknown tool " + name});
    Json token = progressToken(params);
    bool started = calls_.start(rawIdKey(id), [this, tool, id, arguments = std::move(arguments),
                                               token](std::stop_token stop) {
      // Each call has a context of its own: what the calls share (the
      // settings, the clock) is only read, or safe on several threads.
      Context ctx = ctx_;
      ToolCall call(std::move(stop), token.is_null() ? nullptr : progressTo(token));
      // Cancelled before it began: nothing is run, nothing answered.
      if (call.cancelled()) return std::string();
      return answerLine(id, toolResult(ctx, *tool, arguments, call), std::nullopt);
    });
    if (!started) reply(id, busyResult());
  }

  ToolCall::ProgressSink progressTo(const Json& token) {
    return [this, token](int64_t done, int64_t total, const std::string& message) {
      Json note = {
          {"jsonrpc", "2.0"},
          {"method", "notifications/progress"},
          {"params",
           {{"progressToken", token}, {"progress", done}, {"total", total}, {"message", message}}}};
      writer_.write(resultText(note) + "\n");
    };
  }

  const Context ctx_;
  std::vector<const mcpTool*> offered_;
  std::string listed_;
  LineWriter writer_;
  Calls calls_;  // after the writer: its calls end before the writer goes
};

}  // namespace

int cmdMCP(Context& ctx, std::FILE* in, std::FILE* out, const Words& words) {
  auto [readOnly, rest] = hasFlag(words, "--read-only");
  if (!rest.empty()) {
    err(ctx,
        "morvend mcp: unknown word " + goQuote(rest[0]) + "\nusage: morvend mcp [--read-only]\n");
    return 2;
  }
  // The tools' portal calls name the MCP server as their client.
  Context served = ctx;
  served.portal.clientKind = "mcp";
  Server server(served, out, readOnly);
  LineReader lines(fileno(in));
  while (auto line = lines.next()) {
    std::string_view text = trimSpace(*line);
    if (!text.empty()) server.handle(text);
  }
  server.finish();
  return 0;
}

}  // namespace morvend
