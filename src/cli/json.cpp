/*
 * Writes Json values as JSON text, compact or indented, and parses text after a depth check and a
 * repair of bad Unicode. Raw JSON is carried inside a binary value tagged with rawJsonSubtype, and
 * writeRaw lays it out as writeValue would. The detail helpers serve field-by-field decoding:
 * case-insensitive key lookup, Go's unmarshal error wording with only the first error kept, quick
 * reads of plain strings and integers, and object members where the last duplicate wins.
 */
#include "cli/json.hpp"

#include <algorithm>
#include <unordered_map>

#include "cli/go_printf.hpp"
#include "cli/gofmt.hpp"
#include "cli/json_depth.hpp"
#include "cli/json_utf8.hpp"
#include "cli/text.hpp"

namespace morvend {

void appendJsonString(std::string& out, std::string_view s) {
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

namespace {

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
    // Compact output copies the raw text exactly, any white space included.
    out += raw;
    return;
  }
  bool inString = false;
  for (size_t i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    if (inString) {
      out += c;
      // An escaped character is copied together with its backslash, so \" inside a string does not
      // end it.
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
        // An empty container is kept on one line as "[]" or "{}", the same as writeValue writes
        // it.
        if (i + 1 < raw.size() && (raw[i + 1] == '}' || raw[i + 1] == ']')) {
          out += raw[++i];
        } else {
          newline(out, indent, ++depth);
        }
        break;
      case '}':
      case ']':
        // The depth drops before the closing bracket is written, so it lines up with the line that
        // opened it.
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
      // White space outside strings is dropped; the layout comes only from newline.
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
      // Floats go through goJsonFloat, so 1.0 prints as "1" and 1e-7 as "1e-7".
      out += goJsonFloat(v.get<double>());
      return;
    case Json::value_t::string:
      appendJsonString(out, v.get_ref<const std::string&>());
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
        // Every item goes on its own line, one level deeper: [1,2] indents as "[", "  1,", "  2",
        // "]".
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
        appendJsonString(out, k);
        out += indent ? ": " : ":";
        writeValue(out, item, indent, depth + 1);
      }
      newline(out, indent, depth);
      out += '}';
      return;
    }
    case Json::value_t::binary: {
      if (auto raw = rawJsonText(v)) {
        writeRaw(out, *raw, indent, depth);
        return;
      }
      // A binary value without the raw-JSON subtype is written as null.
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
  // Both empty and unparseable raw text give null.
  if (text.empty()) return nullptr;
  auto parsed = parseJson(text);
  return parsed ? *parsed : Json(nullptr);
}

Json rawJsonValue(const RawJson& raw) {
  // The text is stored as bytes tagged with rawJsonSubtype; rawJsonText recognizes the tag and
  // writeValue copies the text back unchanged.
  return Json::binary(Json::binary_t::container_type(raw.text.begin(), raw.text.end()),
                      rawJsonSubtype);
}

std::optional<std::string_view> rawJsonText(const Json& value) {
  if (!value.is_binary()) return std::nullopt;
  const auto& bytes = value.get_binary();
  if (!bytes.has_subtype() || bytes.subtype() != rawJsonSubtype) return std::nullopt;
  return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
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
  // Keys are inserted in sorted order, and nested values are sorted as well; arrays keep their
  // order and only sort within their items.
  for (const auto& k : keys) o[k] = sortKeys(value.at(k));
  return o;
}

namespace {

std::unexpected<Error> notJson(std::string_view text) {
  // Empty or whitespace-only text gets the end-of-input message; anything else gets the generic
  // one.
  if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) {
    return fail("unexpected end of JSON input");
  }
  return fail("invalid JSON in the answer");
}

// The depth is checked before anything else: the parser's own recursion is
// what a deep text would exhaust.
Result<std::string_view> mendedJson(std::string_view text, std::string& mended) {
  if (jsonTooDeep(text)) return fail("exceeded max depth");
  if (std::optional<std::string> m = replaceBadUnicode(text)) {
    // The repaired text lives in the caller's `mended`, and the returned view points into it, so
    // `mended` must outlive the view.
    mended = std::move(*m);
    return std::string_view(mended);
  }
  return text;
}

}  // namespace

Result<Json> parseJson(std::string_view text) {
  std::string mended;
  auto checked = mendedJson(text, mended);
  if (!checked) return std::unexpected(checked.error());
  // Parsing runs without exceptions; a failure comes back as a discarded value.
  Json v = Json::parse(*checked, nullptr, false);
  if (v.is_discarded()) return notJson(*checked);
  return v;
}

namespace detail {

Result<std::string_view> checkedJson(std::string_view text, std::string& mended) {
  auto checked = mendedJson(text, mended);
  if (!checked) return checked;
  // This validates without building a tree; callers then parse single pieces with parseChecked.
  if (!Json::accept(*checked)) return notJson(*checked);
  return checked;
}

Json parseChecked(std::string_view piece) {
  return Json::parse(piece, nullptr, false);
}

const Json* findKey(const Json& object, std::string_view key) {
  // An exact key wins. Otherwise the first key that matches case-insensitively is used, in
  // iteration order.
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

namespace {

void noteKind(std::string& firstError, std::string_view what, std::string_view where,
              std::string_view type) {
  firstError = goSprintf("json: cannot unmarshal %s into field %s of type %s", what, where, type);
}

}  // namespace

void noteError(std::string& firstError, const Json& v, std::string_view where,
               std::string_view type) {
  // Only the first error is kept; later mismatches leave it alone.
  if (!firstError.empty()) return;
  std::string what = kindOf(v);
  // A number is named with its value, as in "number 1.5"; other kinds are named by kind alone.
  if (v.is_number()) what += " " + writeJson(v);
  noteKind(firstError, what, where, type);
}

std::string_view pieceKind(std::string_view piece) {
  // The kind comes from the piece's first character; '-' and digits fall to number.
  switch (piece.front()) {
    case '{':
      return "object";
    case '[':
      return "array";
    case '"':
      return "string";
    case 't':
    case 'f':
      return "bool";
    case 'n':
      return "null";
    default:
      return "number";
  }
}

void noteWrongKind(std::string& firstError, std::string_view piece, std::string_view where,
                   std::string_view type) {
  if (!firstError.empty()) return;
  std::string_view kind = pieceKind(piece);
  // A number is named with its value, as the parser reads it.
  if (kind == "number") return noteError(firstError, parseChecked(piece), where, type);
  noteKind(firstError, kind, where, type);
}

std::optional<std::string_view> plainString(std::string_view piece) {
  // The quotes are stripped. Any backslash gives nullopt, so escapes are left to the full parser.
  std::string_view inner = piece.substr(1, piece.size() - 2);
  if (inner.find('\\') != std::string_view::npos) return std::nullopt;
  return inner;
}

std::optional<int64_t> plainInteger(std::string_view piece) {
  // Up to 18 digits always fit; longer ones may not, or turn into a float.
  std::string_view digits = piece.starts_with('-') ? piece.substr(1) : piece;
  // A lone "-" leaves no digits and gives nullopt. "-123" gives -123.
  if (digits.empty() || digits.size() > 18) return std::nullopt;
  int64_t n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return piece.starts_with('-') ? -n : n;
}

std::vector<std::pair<std::string, std::string_view>> keptMembers(std::string_view object) {
  auto members = rawMembers(object);
  std::unordered_map<std::string_view, size_t> last;
  // The map records the last index of each key, so {"a":1,"b":2,"a":3} keeps a:3 and b:2 in the
  // order a, b.
  for (size_t i = 0; i < members.size(); ++i) last[members[i].first] = i;
  std::vector<std::pair<std::string, std::string_view>> kept;
  for (size_t i = 0; i < members.size(); ++i) {
    auto it = last.find(members[i].first);
    if (it == last.end()) continue;  // a key already kept
    kept.emplace_back(members[i].first, members[it->second].second);
    // Erasing the key makes its later duplicates miss the lookup, so each key is kept once, at its
    // first position.
    last.erase(it);
  }
  return kept;
}

}  // namespace detail

}  // namespace morvend
