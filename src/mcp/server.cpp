#include <algorithm>
#include <cstdio>
#include <exception>
#include <memory>
#include <new>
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
// Tool calls in flight; each holds a thread (a run_wait for up to 30
// minutes) and makes its own portal calls.
constexpr size_t mostCalls = 16;
// Of those, the calls that fetch and answer at once: each holds a few times
// its portal answer in memory while it does (WorkSlots).
constexpr size_t workingCalls = 4;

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

std::string errorResult(const std::string& text) {
  return resultText(Json{{"content", textContent(text)}, {"isError", true}});
}

// The answer line of a tool's value. A passed-on answer is already text; any
// other value is written here, and its tree let go before the line is made.
std::string valueAnswer(const mcpTool& tool, std::string_view id, Json value) {
  std::string written;
  std::optional<std::string_view> text = rawJsonText(value);
  if (!text) {
    written = writeJson(sortKeys(value));
    value = nullptr;
    text = written;
  }
  return valueAnswerLine(id, *text, structuredKey(tool, *text));
}

// The answer line of one call. A failure that the tool did not foresee (an
// exception: no memory for a huge answer, say) is that call's error; the
// server and the other calls go on.
std::string toolAnswer(Context& ctx, const mcpTool& tool, std::string_view id,
                       const Json& arguments, const ToolCall& call) {
  std::string failure;
  try {
    auto value = tool.run(ctx, arguments, call);
    if (!value) return answerLine(id, errorResult(value.error().text), std::nullopt);
    return valueAnswer(tool, id, std::move(*value));
  } catch (const std::bad_alloc&) {
    failure = "out of memory; the server goes on serving (give it more memory, or ask for less)";
  } catch (const std::exception& e) {
    failure = e.what();
  } catch (...) {
    failure = "an unexpected failure";
  }
  return answerLine(id, errorResult(tool.name + " failed: " + failure), std::nullopt);
}

std::string refusal(Calls::Start why) {
  if (why == Calls::Start::busy) {
    return errorResult(goSprintf(
        "busy: %d tool calls are running, the most at once; call again when one has ended",
        mostCalls));
  }
  return errorResult(
      "the server could not start a thread for the call; call again when fewer calls run");
}

// What one call may touch of the world: settings and an environment of its
// own, and the clock, which is safe on several threads. Standard output
// belongs to the writer of answers and standard input to the reader of
// requests, so a call prints to standard error and reads nothing.
Context callContext(const Context& served, std::FILE* nothing) {
  Context ctx = served;
  ctx.io.out = served.io.err;
  ctx.io.in = nothing;
  return ctx;
}

class Server {
 public:
  Server(const Context& ctx, std::FILE* out, bool readOnly)
      : ctx_(ctx), writer_(out), calls_(writer_, mostCalls, workingCalls) {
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
    auto started = calls_.start(rawIdKey(id), [this, tool, id, arguments = std::move(arguments),
                                               token](std::stop_token stop, SlotHold& slot) {
      ToolCall call(std::move(stop), token.is_null() ? nullptr : progressTo(token), &slot);
      // Cancelled before it began: nothing is run, nothing answered.
      if (call.cancelled()) return std::string();
      Context ctx = callContext(ctx_, nothing_.get());
      return toolAnswer(ctx, *tool, id, arguments, call);
    });
    if (started != Calls::Start::started) reply(id, refusal(started));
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
  // The input of the calls' contexts: nothing to read.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> nothing_{std::fopen("/dev/null", "r"),
                                                           &std::fclose};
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
