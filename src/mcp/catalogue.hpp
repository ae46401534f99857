#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/context.hpp"
#include "cli/error.hpp"
#include "cli/json.hpp"
#include "mcp/tool_call.hpp"
#include "portal/call_text.hpp"

namespace morvend {

// What a tool does to the world, as an agent host reads it to decide what
// needs a person's approval. The defaults are those of a tool that only
// reads from the portal.
struct toolHints {
  bool readOnly = true;      // changes nothing anywhere
  bool destructive = false;  // may undo or end work (meaningful when not read-only)
  bool idempotent = true;    // a repeat with the same arguments changes nothing more
  bool openWorld = true;     // reaches the portal, a system outside this program
};

// One tool of the MCP server.
struct mcpTool {
  std::string name;
  std::string title;        // a short name for people
  std::string description;  // one sentence for the agent
  Json inputSchema;
  // The schema of the value an object-valued tool returns, which the value
  // satisfies; loose where the portal's record is passed through.
  Json outputSchema;
  toolHints hints;
  // Takes the call's `arguments` object; returns the value or an error.
  std::function<Result<Json>(Context& ctx, const Json& arguments, const ToolCall& call)> run;
  // Set for a tool whose value is an array: the structured result holds it
  // under this key, as the protocol's structured results are objects.
  std::string listKey;
};

// Every tool, in the order tools/list shows them; built once.
const std::vector<mcpTool>& mcpTools();
// The tool of that name, or nullptr.
const mcpTool* findTool(std::string_view name);

// How a tool's value, written as `text`, shows as the structured result:
// itself ("") when it is an object, under the tool's list key when it is an
// array and the tool has one; not at all otherwise (a portal that passed on
// no object).
std::optional<std::string_view> structuredKey(const mcpTool& tool, std::string_view text);

// ---- Schemas.
Json str(std::string_view description);
Json num(std::string_view description);
Json flagB(std::string_view description);
// The schema of a run id, the argument most tools take.
Json runId();
// An object schema; `required` is left out when there are no required names.
Json schema(const std::vector<std::pair<std::string, Json>>& properties,
            const std::vector<std::string>& required = {});
// An object schema for a record the portal passes through: its keys are the
// portal's and may grow, so it only says that the value is an object.
Json anyObject(std::string_view description);

// ---- Arguments, read leniently whatever the schema says.
// A string as it is, a number as its integer part in decimal; else empty.
std::string argS(const Json& arguments, std::string_view key);
// A number greater than 0, truncated; none otherwise.
std::optional<int64_t> argN(const Json& arguments, std::string_view key);
// True only for the JSON value true.
bool argB(const Json& arguments, std::string_view key);

// "/api/runs/<id><rest>" of the `id` argument; an error when the id is empty
// or holds "/" or "?".
Result<std::string> runPath(const Json& arguments, std::string_view rest);

// A GET whose answer is passed on as it came: its text, compact and with
// sorted keys, inside the value (a RawJson), which writes it as it stands.
// A tree of a large answer would take many times its size, and its teardown
// allocates, which fails when memory has run out. A key given as `leaveOut`
// is left out of the answer's outer object.
Result<Json> passOn(Context& ctx, std::string_view path, std::string_view leaveOut = {});

// As callInto, but decoded straight from the answer's text (decodeJsonText),
// for the same reasons.
template <class T>
Status fetchInto(Context& ctx, std::string_view method, std::string_view path,
                 const std::optional<Json>& body, T& out) {
  auto text = callText(ctx, method, path, body);
  if (!text) return std::unexpected(text.error());
  return decodeJsonText(*text, out);
}

// The tool's error for a call the host cancelled; never sent, as the
// protocol wants no answer to a cancelled request.
Error cancelledCall();

// The tools, one function each; the groups live in their own files.
mcpTool runsListTool();
mcpTool runStartTool();
mcpTool runStatusTool();
mcpTool runWaitTool();
mcpTool runExplainTool();
mcpTool runGrepTool();
mcpTool runDiffTool();
mcpTool runResultsTool();
mcpTool evidenceReadTool();
mcpTool runDecideTool();
mcpTool runCancelTool();
mcpTool projectShowTool();
mcpTool validateTool();

}  // namespace morvend
