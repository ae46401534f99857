#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "cli/json.hpp"

namespace morvend {

// One JSON-RPC message as read from a line.
struct rpcReq {
  std::string jsonrpc;            // read, not checked
  std::optional<std::string> id;  // raw JSON text (compacted); none: a notification
  std::string method;
  Json params;  // null when absent
};

struct rpcErr {
  int code = 0;
  std::string message;
};

inline constexpr int parseErrorCode = -32700;
inline constexpr int methodNotFoundCode = -32601;
inline constexpr int invalidParamsCode = -32602;

// The request of one trimmed line; none when the line is not a JSON object
// whose known keys have the expected kinds (keys match without regard to
// case, the last of equal keys counts, unknown keys are ignored).
std::optional<rpcReq> parseRequest(std::string_view line);

// The text of a result: compact, keys in sorted order, <, > and & escaped.
std::string resultText(const Json& result);

// One answer line, "\n" included: `error` when given, else the result's
// text. `id` is raw JSON text.
std::string answerLine(std::string_view id, std::string_view result,
                       const std::optional<rpcErr>& error);

// The answer line of a tools/call whose value is `text` (compact JSON, keys
// sorted): the text as the content and, when `structuredKey` is given, the
// value again as the structured result: itself for an empty key, else an
// object holding it under that key. The same line as answerLine of the
// result object, made in one piece, as a passed-on answer may be large.
std::string valueAnswerLine(std::string_view id, std::string_view text,
                            std::optional<std::string_view> structuredKey);

}  // namespace morvend
