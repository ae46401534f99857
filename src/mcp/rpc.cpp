#include "mcp/rpc.hpp"

#include <algorithm>

#include "cli/json_utf8.hpp"
#include "cli/raw_json.hpp"
#include "cli/text.hpp"

namespace morvend {

namespace {

// A text field: a string, or null for "left empty"; anything else fails.
bool readText(std::string_view raw, std::string& out) {
  auto v = parseJson(raw);
  if (!v) return false;
  if (v->is_null()) return true;
  if (!v->is_string()) return false;
  out = v->get<std::string>();
  return true;
}

}  // namespace

std::optional<rpcReq> parseRequest(std::string_view line) {
  // The whole line is checked first, so the member scan below only ever
  // walks valid JSON. The object must open the line: the parser would skip
  // a byte order mark that the member scan does not.
  if (!line.starts_with('{')) return std::nullopt;
  auto whole = parseJson(line);
  if (!whole || !whole->is_object()) return std::nullopt;
  rpcReq req;
  for (const auto& [key, raw] : rawMembers(line)) {
    if (equalFold(key, "jsonrpc")) {
      if (!readText(raw, req.jsonrpc)) return std::nullopt;
    } else if (equalFold(key, "method")) {
      if (!readText(raw, req.method)) return std::nullopt;
    } else if (equalFold(key, "id")) {
      // Echoed, so it must be valid UTF-8: bytes that are not become U+FFFD,
      // as everything else read from the line does.
      std::optional<std::string> mended = replaceBadBytes(raw);
      req.id = compactJson(mended ? *mended : raw);
    } else if (equalFold(key, "params")) {
      auto v = parseJson(raw);
      if (!v) return std::nullopt;
      req.params = std::move(*v);
    }
  }
  return req;
}

std::string resultText(const Json& result) {
  return writeJson(sortKeys(result));
}

std::string answerLine(std::string_view id, std::string_view result,
                       const std::optional<rpcErr>& error) {
  std::string line;
  if (error) {
    Json e = Json::object();
    e["code"] = error->code;
    e["message"] = error->message;
    line = "{\"error\":" + writeJson(e) + ",\"id\":" + std::string(id) + ",\"jsonrpc\":\"2.0\"}";
  } else {
    line = "{\"id\":" + std::string(id) + ",\"jsonrpc\":\"2.0\",\"result\":" + std::string(result) +
           "}";
  }
  line += '\n';
  return line;
}

std::string valueAnswerLine(std::string_view id, std::string_view text,
                            std::optional<std::string_view> structuredKey) {
  // Sized up front, so that a large text is never copied into a grown line:
  // as a JSON string it takes one more byte for each quote and backslash (the
  // writer has escaped everything else already).
  auto escapes =
      std::count_if(text.begin(), text.end(), [](char c) { return c == '"' || c == '\\'; });
  std::string line;
  line.reserve(2 * text.size() + static_cast<size_t>(escapes) + id.size() + 128);
  line += "{\"id\":";
  line += id;
  line += ",\"jsonrpc\":\"2.0\",\"result\":{\"content\":[{\"text\":";
  appendJsonString(line, text);
  line += ",\"type\":\"text\"}]";
  if (structuredKey) {
    line += ",\"structuredContent\":";
    if (!structuredKey->empty()) {
      line += '{';
      appendJsonString(line, *structuredKey);
      line += ':';
    }
    line += text;
    if (!structuredKey->empty()) line += '}';
  }
  line += "}}\n";
  return line;
}

}  // namespace morvend
