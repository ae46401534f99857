#include "cli/json.hpp"

#include <algorithm>

#include "cli/go_printf.hpp"
#include "cli/gofmt.hpp"
#include "cli/json_depth.hpp"
#include "cli/json_utf8.hpp"
#include "cli/text.hpp"

namespace morvend {

namespace {

void writeString(std::string& out, std::string_view s) {
  out += '"';
  while (!s.empty()) {
    auto [r, len] = decodeRune(s);
    if (r < 0) {
      out += "\\ufffd";
    } else if (r == '"') {
      out += "\\\"";
    } else if (r == '\\') {
      out += "\\\\";
    } else if (r == '\n') {
      out += "\\n";
    } else if (r == '\r') {
      out += "\\r";
    } else if (r == '\t') {
      out += "\\t";
    } else if (r < 0x20 || r == '<' || r == '>' || r == '&' || r == 0x2028 || r == 0x2029) {
      out += goSprintf("\\u%04x", r);
    } else {
      out.append(s.substr(0, static_cast<size_t>(len)));
    }
    s.remove_prefix(static_cast<size_t>(len));
  }
  out += '"';
}

void newline(std::string& out, bool indent, int depth) {
  if (!indent) return;
  out += '\n';
  out.append(static_cast<size_t>(depth) * 2, ' ');
}

// Compact JSON text laid out as writeValue lays out its values (the same
// indentation, "[]" and "{}" when empty), every number and string kept as
// written.
void writeRaw(std::string& out, std::string_view raw, bool indent, int depth) {
  if (!indent) {
    out += raw;
    return;
  }
  bool inString = false;
  for (size_t i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    if (inString) {
      out += c;
      if (c == '\\' && i + 1 < raw.size()) {
        out += raw[++i];
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    switch (c) {
      case '"':
        inString = true;
        out += c;
        break;
      case '{':
      case '[':
        out += c;
        if (i + 1 < raw.size() && (raw[i + 1] == '}' || raw[i + 1] == ']')) {
          out += raw[++i];
        } else {
          newline(out, indent, ++depth);
        }
        break;
      case '}':
      case ']':
        newline(out, indent, --depth);
        out += c;
        break;
      case ',':
        out += c;
        newline(out, indent, depth);
        break;
      case ':':
        out += ": ";
        break;
      case ' ':
      case '\t':
      case '\r':
      case '\n':
        break;
      default:
        out += c;
    }
  }
}

void writeValue(std::string& out, const Json& v, bool indent, int depth) {
  switch (v.type()) {
    case Json::value_t::null:
      out += "null";
      return;
    case Json::value_t::boolean:
      out += v.get<bool>() ? "true" : "false";
      return;
    case Json::value_t::number_integer:
      out += std::to_string(v.get<int64_t>());
      return;
    case Json::value_t::number_unsigned:
      out += std::to_string(v.get<uint64_t>());
      return;
    case Json::value_t::number_float:
      out += goJsonFloat(v.get<double>());
      return;
    case Json::value_t::string:
      writeString(out, v.get_ref<const std::string&>());
      return;
    case Json::value_t::array: {
      if (v.empty()) {
        out += "[]";
        return;
      }
      out += '[';
      bool first = true;
      for (const auto& item : v) {
        if (!first) out += ',';
        first = false;
        newline(out, indent, depth + 1);
        writeValue(out, item, indent, depth + 1);
      }
      newline(out, indent, depth);
      out += ']';
      return;
    }
    case Json::value_t::object: {
      if (v.empty()) {
        out += "{}";
        return;
      }
      out += '{';
      bool first = true;
      for (const auto& [k, item] : v.items()) {
        if (!first) out += ',';
        first = false;
        newline(out, indent, depth + 1);
        writeString(out, k);
        out += indent ? ": " : ":";
        writeValue(out, item, indent, depth + 1);
      }
      newline(out, indent, depth);
      out += '}';
      return;
    }
    case Json::value_t::binary: {
      const auto& bytes = v.get_binary();
      if (bytes.has_subtype() && bytes.subtype() == rawJsonSubtype) {
        writeRaw(out, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                 indent, depth);
        return;
      }
      out += "null";
      return;
    }
    default:
      out += "null";
      return;
  }
}

}  // namespace

std::string writeJson(const Json& value, JsonStyle style) {
  std::string out;
  writeValue(out, value, style.indent, 0);
  return out;
}

Json RawJson::value() const {
  if (text.empty()) return nullptr;
  auto parsed = parseJson(text);
  return parsed ? *parsed : Json(nullptr);
}

Json rawJsonValue(const RawJson& raw) {
  return Json::binary(Json::binary_t::container_type(raw.text.begin(), raw.text.end()),
                      rawJsonSubtype);
}

Json sortKeys(const Json& value) {
  if (value.is_array()) {
    Json a = Json::array();
    for (const auto& x : value) a.push_back(sortKeys(x));
    return a;
  }
  if (!value.is_object()) return value;
  std::vector<std::string> keys;
  for (const auto& [k, x] : value.items()) keys.push_back(k);
  std::sort(keys.begin(), keys.end());
  Json o = Json::object();
  for (const auto& k : keys) o[k] = sortKeys(value.at(k));
  return o;
}

Result<Json> parseJson(std::string_view text) {
  if (jsonTooDeep(text)) return fail("exceeded max depth");
  std::optional<std::string> mended = replaceBadUnicode(text);
  if (mended) text = *mended;
  Json v = Json::parse(text, nullptr, false);
  if (v.is_discarded()) {
    if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) {
      return fail("unexpected end of JSON input");
    }
    return fail("invalid JSON in the answer");
  }
  return v;
}

namespace detail {

const Json* findKey(const Json& object, std::string_view key) {
  auto exact = object.find(std::string(key));
  if (exact != object.end()) return &*exact;
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (equalFold(it.key(), key)) return &*it;
  }
  return nullptr;
}

std::string kindOf(const Json& v) {
  switch (v.type()) {
    case Json::value_t::boolean:
      return "bool";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      return "number";
    case Json::value_t::string:
      return "string";
    case Json::value_t::array:
      return "array";
    case Json::value_t::object:
      return "object";
    default:
      return "null";
  }
}

void noteError(std::string& firstError, const Json& v, std::string_view where,
               std::string_view type) {
  if (!firstError.empty()) return;
  std::string what = kindOf(v);
  if (v.is_number()) what += " " + writeJson(v);
  firstError = goSprintf("json: cannot unmarshal %s into field %s of type %s", what, where, type);
}

}  // namespace detail

}  // namespace morvend
