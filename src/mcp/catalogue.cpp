/*
 * Builds the pieces every MCP tool shares: JSON Schema objects for inputs and outputs, lenient
 * readers of a call's arguments, the portal path of a run, and the pass-through of a portal GET
 * answer as sorted raw text. Each argument reader goes through argument, which yields nullptr for
 * a missing key or for arguments that are not an object, so the reader falls back to its empty
 * value. mcpTools builds the list of tools once, on first use, and findTool searches that list by
 * name.
 */
#include "mcp/catalogue.hpp"
#include "cli/context.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "cli/go_printf.hpp"
#include "cli/json_sorted.hpp"
#include "portal/call_text.hpp"

namespace morvend {

namespace {

Json property(std::string_view type, std::string_view description) {
  Json p = Json::object();
  p["type"] = type;
  p["description"] = description;
  return p;
}

const Json* argument(const Json& arguments, std::string_view key) {
  if (!arguments.is_object()) return nullptr;
  auto it = arguments.find(std::string(key));
  return it == arguments.end() ? nullptr : &*it;
}

}  // namespace

Json str(std::string_view description) {
  return property("string", description);
}
Json num(std::string_view description) {
  return property("integer", description);
}
Json flagB(std::string_view description) {
  return property("boolean", description);
}
Json runId() {
  return num("run id");
}

Json schema(const std::vector<std::pair<std::string, Json>>& properties,
            const std::vector<std::string>& required) {
  Json s = Json::object();
  s["type"] = "object";
  Json props = Json::object();
  for (const auto& [name, p] : properties) props[name] = p;
  s["properties"] = std::move(props);
  if (!required.empty()) s["required"] = required;
  return s;
}

Json anyObject(std::string_view description) {
  Json s = Json::object();
  s["type"] = "object";
  s["description"] = description;
  return s;
}

std::string argS(const Json& arguments, std::string_view key) {
  const Json* v = argument(arguments, key);
  if (!v) return "";
  if (v->is_string()) return v->get<std::string>();
  // Asked first: an unsigned number counts as an integer too, and one above
  // the signed range would read as negative.
  if (v->is_number_unsigned()) return std::to_string(v->get<uint64_t>());
  if (v->is_number_integer()) return std::to_string(v->get<int64_t>());
  // Adding +0.0 turns the -0.0 that truncating a value such as -0.7 gives into 0.0, so it prints
  // as "0" rather than "-0".
  if (v->is_number_float()) return goSprintf("%.0f", std::trunc(v->get<double>()) + 0.0);
  return "";
}

std::optional<int64_t> argN(const Json& arguments, std::string_view key) {
  const Json* v = argument(arguments, key);
  if (!v || !v->is_number()) return std::nullopt;
  // Above the signed range, a number is still greater than 0: beyond any
  // limit a tool applies.
  if (v->is_number_unsigned()) {
    uint64_t n = v->get<uint64_t>();
    // A non-negative integer reads as unsigned, so 0 lands here and is refused, as it is not
    // greater than 0.
    if (n == 0) return std::nullopt;
    return static_cast<int64_t>(std::min<uint64_t>(n, INT64_MAX));
  }
  if (v->is_number_integer()) {
    int64_t n = v->get<int64_t>();
    return n > 0 ? std::optional(n) : std::nullopt;
  }
  double d = v->get<double>();
  // Written as a negation so that NaN, for which every comparison is false, is refused as well.
  if (!(d > 0)) return std::nullopt;
  // Beyond any limit a tool applies; keeps the conversion defined.
  if (d >= 9.0e18) return int64_t{9000000000000000000};
  // Truncates toward zero: 2.9 gives 2.
  return static_cast<int64_t>(d);
}

bool argB(const Json& arguments, std::string_view key) {
  const Json* v = argument(arguments, key);
  return v && v->is_boolean() && v->get<bool>();
}

Result<std::string> runPath(const Json& arguments, std::string_view rest) {
  std::string id = argS(arguments, "id");
  // An id of 42 with rest "/log" gives "/api/runs/42/log".
  if (id.empty() || id.find_first_of("/?") != std::string::npos) return fail("id: a run id");
  // Put in as it stands: without "/" and "?" it stays one segment, and the
  // transport sends "." and ".." unfolded and "#" escaped.
  return "/api/runs/" + id + std::string(rest);
}

Result<Json> passOn(Context& ctx, std::string_view path, std::string_view leaveOut) {
  auto body = callText(ctx, "GET", path, std::nullopt);
  if (!body) return std::unexpected(body.error());
  auto text = sortedJson(*body, leaveOut);
  if (!text) return std::unexpected(text.error());
  *body = std::string();
  // The answer's text was released just above, so only its sorted copy is held while the value is
  // built.
  return rawJsonValue(RawJson{std::move(*text)});
}

Error cancelledCall() {
  return Error::plain("cancelled");
}

// A tool with a list key needs array text and any other tool needs object text; text that starts
// otherwise gets no structured result.
std::optional<std::string_view> structuredKey(const mcpTool& tool, std::string_view text) {
  if (!tool.listKey.empty()) {
    if (!text.starts_with('[')) return std::nullopt;
    return tool.listKey;
  }
  if (!text.starts_with('{')) return std::nullopt;
  return "";
}

const std::vector<mcpTool>& mcpTools() {
  static const std::vector<mcpTool> tools = {
      runsListTool(),  runStartTool(),    runStatusTool(),  runWaitTool(),      runExplainTool(),
      runGrepTool(),   runDiffTool(),     runResultsTool(), evidenceReadTool(), runDecideTool(),
      runCancelTool(), projectShowTool(), validateTool(),
  };
  return tools;
}

// Searches in list order and returns the first tool of that name.
const mcpTool* findTool(std::string_view name) {
  for (const auto& t : mcpTools()) {
    if (t.name == name) return &t;
  }
  return nullptr;
}

}  // namespace morvend
