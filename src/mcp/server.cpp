#include <optional>
#include <string>

#include "cli/text.hpp"
#include "mcp/catalogue.hpp"
#include "mcp/cmd_mcp.hpp"
#include "mcp/line_reader.hpp"
#include "mcp/rpc.hpp"
#include "portal/client.hpp"
#include "portal/newer.hpp"

namespace morvend {

namespace {

constexpr const char* defaultProtocol = "2025-06-18";
constexpr const char* instructions =
    "morvend runs a project's test scenarios on VMs in a lab. Start with run_start, follow with "
    "run_wait, read "
    "failures with run_explain (then run_grep, evidence_read); compare runs with run_diff.";

struct Answer {
  std::string result;  // written out already
  std::optional<rpcErr> error;
};

// A text field of an object of parameters; empty when the parameters do not
// decode (not an object, or the field is not a string).
std::string paramText(const Json& params, std::string_view key) {
  if (!params.is_object()) return "";
  const Json* v = detail::findKey(params, key);
  return v && v->is_string() ? v->get<std::string>() : "";
}

Answer initialize(const Json& params) {
  std::string version = paramText(params, "protocolVersion");
  if (version.empty()) version = defaultProtocol;
  return {resultText(Json{{"protocolVersion", version},
                          {"capabilities", {{"tools", Json::object()}}},
                          {"serverInfo", {{"name", "morvend"}, {"version", Version}}},
                          {"instructions", instructions}}),
          std::nullopt};
}

// The catalogue never changes while the server runs: written once. A tool
// is a record, so its fields keep their declared order (name, description,
// inputSchema); the schemas inside are maps and have sorted keys.
const std::string& listedTools() {
  static const std::string text = [] {
    Json tools = Json::array();
    for (const auto& t : mcpTools()) {
      tools.push_back(Json{{"name", t.name},
                           {"description", t.description},
                           {"inputSchema", sortKeys(t.inputSchema)}});
    }
    return writeJson(Json{{"tools", std::move(tools)}});
  }();
  return text;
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

Json textContent(std::string text) {
  return Json::array({Json{{"type", "text"}, {"text", std::move(text)}}});
}

Answer toolsCall(const Json& params) {
  auto [name, arguments] = callParams(params);
  const mcpTool* tool = findTool(name);
  if (!tool) return {"", rpcErr{invalidParamsCode, "unknown tool " + name}};
  auto value = tool->run(arguments);
  if (!value)
    return {resultText(Json{{"content", textContent(value.error().text)}, {"isError", true}}),
            std::nullopt};
  return {resultText(Json{{"content", textContent(writeJson(sortKeys(*value)))}}), std::nullopt};
}

Answer dispatch(const rpcReq& req) {
  if (req.method == "ping") return {"{}", std::nullopt};
  if (req.method == "initialize") return initialize(req.params);
  if (req.method == "tools/list") return {listedTools(), std::nullopt};
  if (req.method == "tools/call") return toolsCall(req.params);
  return {"", rpcErr{methodNotFoundCode, "method not found: " + req.method}};
}

void reply(std::FILE* out, std::string_view id, const Answer& a) {
  std::string line = answerLine(id, a.result, a.error);
  std::fwrite(line.data(), 1, line.size(), out);
  std::fflush(out);
}

}  // namespace

int cmdMCP(std::FILE* in, std::FILE* out) {
  clientKind = "mcp";
  listedTools();  // the catalogue is built once, before the first request
  LineReader lines(fileno(in));
  while (auto line = lines.next()) {
    std::string_view text = trimSpace(*line);
    if (text.empty()) continue;
    auto req = parseRequest(text);
    if (!req) {
      reply(out, "null", {"", rpcErr{parseErrorCode, "parse error"}});
      continue;
    }
    if (!req->id) continue;  // a notification: never answered
    reply(out, *req->id, dispatch(*req));
  }
  return 0;
}

}  // namespace morvend
