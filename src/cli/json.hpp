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

// Parses and decodes in one step; an empty text is an error, as with any
// answer that was expected to hold JSON.
template <class T>
Status decodeJsonText(std::string_view text, T& out, std::string_view name = "value") {
  auto parsed = parseJson(text);
  if (!parsed) return std::unexpected(parsed.error());
  return decodeJson(*parsed, out, name);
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
