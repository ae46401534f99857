#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/json.hpp"
#include "cli/json_walk.hpp"

namespace morvend {

// Valid JSON text without white space outside strings, with <, >, & and
// U+2028/U+2029 inside strings written as \u escapes. Everything else,
// number texts included, stays as written.
std::string compactJson(std::string_view raw);

// Whether a type holds a RawJson anywhere in it.
template <class V>
constexpr bool holdsRawJson();

namespace detail {

template <class F>
struct FieldMember;
template <class T, class M>
struct FieldMember<Field<T, M>> {
  using type = M;
};

}  // namespace detail

template <class V>
constexpr bool holdsRawJson() {
  if constexpr (std::is_same_v<V, RawJson>) {
    return true;
  } else if constexpr (IsOptional<V>::value || IsVector<V>::value) {
    return holdsRawJson<typename V::value_type>();
  } else if constexpr (IsMap<V>::value) {
    return holdsRawJson<typename V::mapped_type>();
  } else if constexpr (Record<V>) {
    return std::apply(
        [](auto... f) {
          return (holdsRawJson<typename detail::FieldMember<decltype(f)>::type>() || ... || false);
        },
        V::fields());
  } else {
    return false;
  }
}

// Fills the RawJson fields of a value that decodeJson has decoded from the
// parse of `text`, with their text as received (compacted). Only the parts
// of the value that hold a RawJson are walked.
template <class V>
void keepRawJson(std::string_view text, V& out) {
  if constexpr (!holdsRawJson<V>()) {
    return;
  } else if constexpr (std::is_same_v<V, RawJson>) {
    out.text = compactJson(text);
  } else if constexpr (IsOptional<V>::value) {
    if (out) keepRawJson(text, *out);
  } else if constexpr (IsVector<V>::value) {
    auto items = rawElements(text);
    if (items.size() != out.size()) return;
    for (size_t i = 0; i < items.size(); ++i) keepRawJson(items[i], out[i]);
  } else if constexpr (IsMap<V>::value) {
    for (const auto& [key, raw] : rawMembers(text)) {
      auto it = out.find(key);
      if (it != out.end()) keepRawJson(raw, it->second);
    }
  } else {
    auto members = rawMembers(text);
    std::apply(
        [&](auto... f) {
          (
              [&] {
                using M = typename detail::FieldMember<decltype(f)>::type;
                if constexpr (holdsRawJson<M>()) {
                  if (const std::string_view* raw = rawMember(members, f.key)) {
                    keepRawJson(*raw, out.*(f.member));
                  }
                }
              }(),
              ...);
        },
        V::fields());
  }
}

}  // namespace morvend
