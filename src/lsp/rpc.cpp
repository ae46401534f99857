/*
 * Reads a JSON-RPC message object into an LspMessage, checking the kinds of id, method and params,
 * and writes result and error responses. fieldOf, textAt and numberAt read optional fields without
 * failing on absent or mistyped ones.
 */
#include "lsp/rpc.hpp"

namespace morvend {

Result<LspMessage> messageOf(const Json& v) {
  if (!v.is_object()) return fail("a message is a JSON object");
  LspMessage m;
  // A null id is still kept as present, so such a message is not taken for a notification.
  if (v.contains("id")) {
    const Json& id = v["id"];
    if (!id.is_number_integer() && !id.is_string() && !id.is_null()) {
      return fail("id: a number or a string");
    }
    m.id = id;
  }
  const Json& method = fieldOf(v, "method");
  if (!method.is_null() && !method.is_string()) return fail("method: a string");
  if (method.is_string()) m.method = method.get<std::string>();
  m.params = fieldOf(v, "params");
  if (!m.params.is_null() && !m.params.is_object() && !m.params.is_array()) {
    return fail("params: an object or an array");
  }
  return m;
}

std::string resultBody(const Json& id, const Json& result) {
  return writeJson(Json{{"jsonrpc", "2.0"}, {"id", id}, {"result", result}});
}

std::string errorBody(const Json& id, int code, std::string_view message) {
  return writeJson(
      Json{{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}});
}

const Json& fieldOf(const Json& object, std::string_view key) {
  // A static null lets a missing field be returned by reference.
  static const Json null;
  if (!object.is_object()) return null;
  auto it = object.find(std::string(key));
  return it == object.end() ? null : *it;
}

std::string textAt(const Json& object, std::string_view key) {
  const Json& v = fieldOf(object, key);
  return v.is_string() ? v.get<std::string>() : "";
}

std::optional<int64_t> numberAt(const Json& object, std::string_view key) {
  const Json& v = fieldOf(object, key);
  // A fractional number or a text such as "3" gives no number.
  if (!v.is_number_integer()) return std::nullopt;
  return v.get<int64_t>();
}

}  // namespace morvend
