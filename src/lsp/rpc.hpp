#pragma once
// JSON-RPC 2.0 messages as the language server reads and writes them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cli/error.hpp"
#include "cli/json.hpp"

namespace morvend {

struct LspMessage {
  std::optional<Json> id;  // a request's id (a number or a string); none: a notification
  std::string method;      // empty for a response to one of ours
  Json params;             // null when absent
};

inline constexpr int lspParseError = -32700;
inline constexpr int lspInvalidRequest = -32600;
inline constexpr int lspMethodNotFound = -32601;
inline constexpr int lspInvalidParams = -32602;
inline constexpr int lspServerNotInitialized = -32002;

// A message read from its JSON; an error when it is not a message object
// (its id, method and params of the kinds JSON-RPC gives them).
Result<LspMessage> messageOf(const Json& v);

std::string resultBody(const Json& id, const Json& result);
std::string errorBody(const Json& id, int code, std::string_view message);

// A field of an object; null when the object is none or lacks it.
const Json& fieldOf(const Json& object, std::string_view key);
// A text field (empty when absent or not text) and a whole number.
std::string textAt(const Json& object, std::string_view key);
std::optional<int64_t> numberAt(const Json& object, std::string_view key);

}  // namespace morvend
