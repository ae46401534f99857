#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/error.hpp"
#include "cli/json_walk.hpp"

namespace morvend {

// Objects keep the order they were built in: records write their fields in
// declared order, maps are built sorted (see sortKeys).
using Json = nlohmann::ordered_json;

struct JsonStyle {
  bool indent = false;  // two spaces a level, as `--json` prints
};

// Encodes as the portal's own tools do: <, >, & as \u003c.., U+2028/9
// escaped, invalid UTF-8 as \ufffd, floats in their shortest Go form.
std::string writeJson(const Json& value, JsonStyle style = {});

// Appends a text as a JSON string, escaped as writeJson escapes it.
void appendJsonString(std::string& out, std::string_view text);

// Objects of a generic value with their keys in sorted order, at every level.
Json sortKeys(const Json& value);

// Parses text; an error (not an exception) when it is not JSON.
Result<Json> parseJson(std::string_view text);

// A value that a record keeps undecoded: the JSON text as it came, compacted
// (see keepRawJson in cli/raw_json.hpp), written back by writeJson as it
// stands, so that 1e2, a 30-digit number or \u00e9 stay as the portal wrote
// them. Empty when the key was absent.
struct RawJson {
  std::string text;

  // Present and not null.
  bool present() const { return !text.empty() && text != "null"; }
  // The value parsed; null when absent.
  Json value() const;
};

// A RawJson inside a Json value: a binary value of this subtype, which only
// writeJson reads.
inline constexpr std::uint64_t rawJsonSubtype = 0x4a;
Json rawJsonValue(const RawJson& raw);
// The text of such a value; none for any other value.
std::optional<std::string_view> rawJsonText(const Json& value);

// ---- Records: lenient decoding and ordered encoding from one field list.
//
// A record lists its fields once:
//   struct apiRun {
//     int64_t id = 0;
//     std::string status;
//     static constexpr auto fields() {
//       return std::tuple{field("id", &apiRun::id), field("status", &apiRun::status)};
//     }
//   };
// decodeJson matches keys exactly first, then without regard to case; missing
// and null keys leave the zero value; unknown keys are ignored. A value of the
// wrong kind is an error naming the field, after the rest has been decoded.

template <class T, class M>
struct Field {
  const char* key;
  M T::*member;
};

template <class T, class M>
constexpr Field<T, M> field(const char* key, M T::*member) {
  return {key, member};
}

template <class T>
concept Record = requires {
  T::fields();
};

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};
template <class T>
struct IsMap : std::false_type {};
template <class T>
struct IsMap<std::map<std::string, T>> : std::true_type {};

namespace detail {

const Json* findKey(const Json& object, std::string_view key);
std::string kindOf(const Json& v);
void noteError(std::string& firstError, const Json& v, std::string_view where,
               std::string_view type);

template <class V>
void decodeValue(const Json& v, V& out, std::string_view where, std::string& firstError);

template <class T>
void decodeRecord(const Json& v, T& out, std::string_view where, std::string& firstError) {
  if (v.is_null()) return;
  if (!v.is_object()) {
    noteError(firstError, v, where, "object");
    return;
  }
  std::apply(
      [&](auto... f) {
        (
            [&] {
              if (const Json* x = findKey(v, f.key)) {
                std::string at = std::string(where) + "." + f.key;
                decodeValue(*x, out.*(f.member), at, firstError);
              }
            }(),
            ...);
      },
      T::fields());
}

template <class V>
void decodeValue(const Json& v, V& out, std::string_view where, std::string& firstError) {
  if constexpr (IsOptional<V>::value) {
    if (v.is_null()) {
      out.reset();
      return;
    }
    typename V::value_type inner{};
    decodeValue(v, inner, where, firstError);
    out = std::move(inner);
  } else if (v.is_null()) {
    return;
  } else if constexpr (std::is_same_v<V, Json>) {
    out = v;
  } else if constexpr (std::is_same_v<V, RawJson>) {
    out.text = writeJson(v);
  } else if constexpr (std::is_same_v<V, bool>) {
    if (v.is_boolean()) {
      out = v.get<bool>();
    } else {
      noteError(firstError, v, where, "bool");
    }
  } else if constexpr (std::is_integral_v<V>) {
    if (v.is_number_integer()) {
      out = v.get<V>();
    } else {
      noteError(firstError, v, where, "int64");
    }
  } else if constexpr (std::is_floating_point_v<V>) {
    if (v.is_number()) {
      out = v.get<V>();
    } else {
      noteError(firstError, v, where, "float64");
    }
  } else if constexpr (std::is_same_v<V, std::string>) {
    if (v.is_string()) {
      out = v.get<std::string>();
    } else {
      noteError(firstError, v, where, "string");
    }
  } else if constexpr (IsVector<V>::value) {
    if (!v.is_array()) {
      noteError(firstError, v, where, "array");
      return;
    }
    out.clear();
    for (const auto& item : v) {
      typename V::value_type x{};
      decodeValue(item, x, where, firstError);
      out.push_back(std::move(x));
    }
  } else if constexpr (IsMap<V>::value) {
    if (!v.is_object()) {
      noteError(firstError, v, where, "object");
      return;
    }
    for (const auto& [k, item] : v.items()) {
      typename V::mapped_type x{};
      decodeValue(item, x, where, firstError);
      out[k] = std::move(x);
    }
  } else {
    static_assert(Record<V>, "no JSON decoding for this type");
    decodeRecord(v, out, where, firstError);
  }
}

}  // namespace detail

template <class T>
Status decodeJson(const Json& v, T& out, std::string_view name = "value") {
  std::string firstError;
  detail::decodeValue(v, out, name, firstError);
  if (!firstError.empty()) return fail(firstError);
  return {};
}

namespace detail {

// The text checked as parseJson checks it (depth, then the grammar) and with
// its bad Unicode mended as parseJson mends it; `mended` keeps the mended
// copy when one was needed. What the decoding below walks.
Result<std::string_view> checkedJson(std::string_view text, std::string& mended);

// A piece of checked text as a tree.
Json parseChecked(std::string_view piece);

// The kind of the value of a piece, as kindOf names it, told by its first
// byte.
std::string_view pieceKind(std::string_view piece);

// The error noteError gives for a value of the wrong kind, told by the
// first byte of its piece of text.
void noteWrongKind(std::string& firstError, std::string_view piece, std::string_view where,
                   std::string_view type);

// The text of a string piece without escapes; none when it has some.
std::optional<std::string_view> plainString(std::string_view piece);
// The value of an integer piece short enough to need no parser; none else.
std::optional<int64_t> plainInteger(std::string_view piece);

// The member of each key that a parsed object keeps, in the order a parsed
// object has them: each key where it first stands, with its last value.
std::vector<std::pair<std::string, std::string_view>> keptMembers(std::string_view object);

// decodeValue on checked text, piece by piece: no tree of anything but a
// single number or string, or of a generic Json or RawJson field. A tree of
// a large answer takes many times its size, and its teardown allocates,
// which fails when memory has run out.
template <class V>
void decodeText(std::string_view piece, V& out, std::string_view where, std::string& firstError) {
  const char c = piece.front();
  if constexpr (IsOptional<V>::value) {
    if (c == 'n') {
      out.reset();
      return;
    }
    typename V::value_type inner{};
    decodeText(piece, inner, where, firstError);
    out = std::move(inner);
  } else if (c == 'n') {
    return;
  } else if constexpr (std::is_same_v<V, Json> || std::is_same_v<V, RawJson>) {
    decodeValue(parseChecked(piece), out, where, firstError);
  } else if constexpr (std::is_same_v<V, bool>) {
    if (c == 't' || c == 'f') {
      out = c == 't';
    } else {
      noteWrongKind(firstError, piece, where, "bool");
    }
  } else if constexpr (std::is_integral_v<V>) {
    if (auto n = plainInteger(piece)) {
      out = static_cast<V>(*n);
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      decodeValue(parseChecked(piece), out, where, firstError);
    } else {
      noteWrongKind(firstError, piece, where, "int64");
    }
  } else if constexpr (std::is_floating_point_v<V>) {
    if (c == '-' || (c >= '0' && c <= '9')) {
      decodeValue(parseChecked(piece), out, where, firstError);
    } else {
      noteWrongKind(firstError, piece, where, "float64");
    }
  } else if constexpr (std::is_same_v<V, std::string>) {
    if (c != '"') {
      noteWrongKind(firstError, piece, where, "string");
    } else if (auto s = plainString(piece)) {
      out.assign(*s);
    } else {
      decodeValue(parseChecked(piece), out, where, firstError);
    }
  } else if constexpr (IsVector<V>::value) {
    if (c != '[') return noteWrongKind(firstError, piece, where, "array");
    out.clear();
    out.reserve(countElements(piece));
    forEachElement(piece, [&](std::string_view item) {
      typename V::value_type x{};
      decodeText(item, x, where, firstError);
      out.push_back(std::move(x));
    });
  } else if constexpr (IsMap<V>::value) {
    if (c != '{') return noteWrongKind(firstError, piece, where, "object");
    for (const auto& [k, item] : keptMembers(piece)) {
      typename V::mapped_type x{};
      decodeText(item, x, where, firstError);
      out[k] = std::move(x);
    }
  } else {
    static_assert(Record<V>, "no JSON decoding for this type");
    if (c != '{') return noteWrongKind(firstError, piece, where, "object");
    auto members = rawMembers(piece);
    std::apply(
        [&](auto... f) {
          (
              [&] {
                if (const std::string_view* m = rawMember(members, f.key)) {
                  std::string at = std::string(where) + "." + f.key;
                  decodeText(*m, out.*(f.member), at, firstError);
                }
              }(),
              ...);
        },
        V::fields());
  }
}

}  // namespace detail

// Parses and decodes in one step, as parseJson and decodeJson would, but
// straight from the text into the records, without a tree of it. An empty
// text is an error, as with any answer that was expected to hold JSON.
template <class T>
Status decodeJsonText(std::string_view text, T& out, std::string_view name = "value") {
  std::string mended;
  auto checked = detail::checkedJson(text, mended);
  if (!checked) return std::unexpected(checked.error());
  std::string firstError;
  detail::decodeText(trimJsonSpace(*checked), out, name, firstError);
  if (!firstError.empty()) return fail(firstError);
  return {};
}

template <class V>
Json toJson(const V& value) {
  if constexpr (IsOptional<V>::value) {
    return value ? toJson(*value) : Json(nullptr);
  } else if constexpr (std::is_same_v<V, Json>) {
    return value;
  } else if constexpr (std::is_same_v<V, RawJson>) {
    return value.text.empty() ? Json(nullptr) : rawJsonValue(value);
  } else if constexpr (IsVector<V>::value) {
    Json a = Json::array();
    for (const auto& x : value) a.push_back(toJson(x));
    return a;
  } else if constexpr (IsMap<V>::value) {
    Json o = Json::object();
    for (const auto& [k, x] : value) o[k] = toJson(x);
    return o;
  } else if constexpr (Record<V>) {
    Json o = Json::object();
    std::apply([&](auto... f) { ((o[f.key] = toJson(value.*(f.member))), ...); }, V::fields());
    return o;
  } else {
    return Json(value);
  }
}

}  // namespace morvend
