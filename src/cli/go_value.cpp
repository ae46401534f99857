/*
 * Renders a JSON value in Go's %v form, recursing into lists and objects, and looks up object
 * members without inserting them.
 */
#include "cli/go_value.hpp"

#include "cli/gofmt.hpp"

namespace morvend {

std::string goValue(const Json* v) {
  if (v == nullptr || v->is_null()) return "<nil>";
  if (v->is_string()) return v->get<std::string>();
  if (v->is_boolean()) return v->get<bool>() ? "true" : "false";
  // The unsigned test comes first, because nlohmann's is_number_integer is also true for unsigned
  // values.
  if (v->is_number_unsigned()) return std::to_string(v->get<uint64_t>());
  if (v->is_number_integer()) return std::to_string(v->get<int64_t>());
  if (v->is_number()) return goG(v->get<double>());
  std::string out;
  if (v->is_array()) {
    // Items are separated by blanks with no leading blank: [1,"a"] gives "[1 a]".
    for (const auto& x : *v) out += (out.empty() ? "" : " ") + goValue(&x);
    return "[" + out + "]";
  }
  // Keys are sorted recursively, so {"b":1,"a":2} prints as map[a:2 b:1] whatever the stored
  // order.
  Json sorted = sortKeys(*v);
  for (const auto& [k, x] : sorted.items()) out += (out.empty() ? "" : " ") + k + ":" + goValue(&x);
  return "map[" + out + "]";
}

const Json* member(const Json& object, const std::string& key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

}  // namespace morvend
