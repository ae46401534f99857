#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/error.hpp"
#include "cli/json.hpp"

namespace morvend {

// One tool of the MCP server.
struct mcpTool {
  std::string name;
  std::string description;  // one sentence for the agent
  Json inputSchema;
  // Takes the call's `arguments` object; returns the value or an error.
  std::function<Result<Json>(const Json& arguments)> run;
};

// Every tool, in the order tools/list shows them; built once.
const std::vector<mcpTool>& mcpTools();
// The tool of that name, or nullptr.
const mcpTool* findTool(std::string_view name);

// ---- Schemas.
Json str(std::string_view description);
Json num(std::string_view description);
Json flagB(std::string_view description);
// An object schema; `required` is left out when there are no required names.
Json schema(std::vector<std::pair<std::string, Json>> properties,
            std::vector<std::string> required = {});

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

// A GET whose answer is the tool's value as it came.
Result<Json> get(std::string_view path);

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
